#include "render.h"

namespace korvane::inspect {

namespace {

template <class T, class Write>
void optionalMember(JsonWriter& json, std::string_view name, const std::optional<T>& value, Write write) {
  json.key(name);
  if (value) {
    write(json, *value);
  } else {
    json.null();
  }
}

void writeEngine(JsonWriter& json, const api::Engine& engine) {
  json.beginObject();
  json.key("equity"); json.number(engine.Equity);
  json.key("upnl"); json.number(engine.Upnl);
  json.key("drawdown_pct"); json.number(engine.DrawdownPct);
  json.key("n_trades"); json.integer(engine.NTrades.value);
  json.key("win_rate"); json.number(engine.WinRate);
  json.key("positions"); json.integer(engine.Positions.value);
  json.key("auto"); json.boolean(engine.Auto.value);
  json.key("halted"); json.boolean(engine.Halted.value);
  json.endObject();
}

void writeWatchdog(JsonWriter& json, const api::Watchdog& watchdog) {
  json.beginObject();
  json.key("t"); json.number(watchdog.T);
  optionalMember(json, "api_ok", watchdog.APIOK, [](JsonWriter& j, api::FlexBool ok) { j.boolean(ok.value); });
  json.key("actions");
  json.beginArray();
  for (const auto& action : watchdog.Actions) json.raw(action);
  json.endArray();
  json.endObject();
}

void writeSide(JsonWriter& json, const api::OpsSide& side) {
  json.beginObject();
  json.key("host"); json.string(side.Host);
  json.key("version"); json.string(side.Version);
  json.key("runtime"); json.string(side.Runtime);
  optionalMember(json, "engine", side.Engine, writeEngine);
  optionalMember(json, "watchdog", side.Watchdog, writeWatchdog);
  optionalMember(json, "f2b", side.F2b, [](JsonWriter& j, const api::F2BStats& f2b) {
    j.beginObject();
    j.key("total"); j.integer(f2b.Total.value);
    j.endObject();
  });
  json.key("disk_pct"); json.number(side.DiskPct);
  optionalMember(json, "fresh", side.Fresh, [](JsonWriter& j, const api::Freshness& fresh) {
    j.beginObject();
    j.key("news_age_s"); j.number(fresh.NewsAgeS);
    j.key("snapshot_age_s"); j.number(fresh.SnapshotAgeS);
    j.endObject();
  });
  json.endObject();
}

void writePosition(JsonWriter& json, const api::Position& position) {
  json.beginObject();
  json.key("id"); json.raw(position.ID);
  json.key("symbol"); json.string(position.Symbol);
  json.key("side"); json.string(position.Side);
  json.key("mode"); json.string(position.Mode);
  json.key("entry"); json.number(position.Entry);
  json.key("sl"); json.number(position.SL);
  json.key("tp"); json.number(position.TP);
  json.key("lev"); json.number(position.Lev);
  json.key("margin"); json.number(position.Margin);
  json.key("upnl"); json.number(position.Upnl);
  json.endObject();
}

void writeNextLevel(JsonWriter& json, const api::NextLevel& level) {
  json.beginObject();
  json.key("direction"); json.string(level.Direction);
  json.key("gate_reason"); json.string(level.GateReason);
  json.key("trend_pass"); json.boolean(level.TrendPass.value);
  json.key("funding_entry_pass"); json.boolean(level.FundingPass.value);
  json.key("quality_entry_pass"); json.boolean(level.QualityPass.value);
  json.key("funding_rate"); json.number(level.FundingRate);
  json.key("funding_side_max"); json.number(level.FundingSideMax);
  json.key("quality_gate");
  json.beginObject();
  json.key("by_direction");
  json.beginObject();
  for (const auto& [direction, quality] : level.QualityGate.ByDirection) {
    json.key(direction);
    json.beginObject();
    json.key("n"); json.integer(quality.N.value);
    json.key("hit_rate"); json.number(quality.HitRate);
    json.key("avg_edge_pct"); json.number(quality.AvgEdgePct);
    json.endObject();
  }
  json.endObject();
  json.endObject();
  json.endObject();
}

}  // namespace

void writeRecord(JsonWriter& json, const api::OpsData& ops) {
  json.beginObject();
  json.key("t"); json.number(ops.T);
  optionalMember(json, "local", ops.Local, writeSide);
  optionalMember(json, "peer", ops.Peer, writeSide);
  json.endObject();
}

void writeRecord(JsonWriter& json, const api::PaperState& paper) {
  json.beginObject();

  json.key("account");
  json.beginObject();
  json.key("equity"); json.number(paper.Account.Equity);
  json.key("upnl"); json.number(paper.Account.Upnl);
  json.key("realized"); json.number(paper.Account.Realized);
  json.endObject();

  json.key("positions");
  json.beginArray();
  for (const auto& position : paper.Positions) writePosition(json, position);
  json.endArray();

  json.key("stats");
  json.beginObject();
  json.key("n_trades"); json.integer(paper.Stats.NTrades.value);
  json.key("win_rate"); json.number(paper.Stats.WinRate);
  json.endObject();

  json.key("engine");
  json.beginObject();
  json.key("strategy_version"); json.string(paper.Engine.StrategyVersion);
  json.key("next_levs");
  json.beginObject();
  // std::map iterates in byte order of the keys: the sorted order the output promises.
  for (const auto& [symbol, level] : paper.Engine.NextLevs) {
    json.key(symbol);
    writeNextLevel(json, level);
  }
  json.endObject();
  json.endObject();

  json.key("equity_curve");
  json.beginArray();
  for (const auto& [first, second] : paper.EquityCurve) {
    json.beginArray();
    json.number(first);
    json.number(second);
    json.endArray();
  }
  json.endArray();

  json.endObject();
}

std::string alertLines(const std::vector<OpsAlert>& alerts) {
  std::string out;
  for (const auto& alert : alerts) {
    for (const std::string_view field : {Label(alert.Severity), std::string_view(alert.Code),
                                         std::string_view(alert.Scope), std::string_view(alert.Title)}) {
      out.append(field);
      out.push_back('\t');
    }
    out.append(alert.Detail);
    out.push_back('\n');
  }
  return out;
}

}  // namespace korvane::inspect
