/*
 * Composes both JSON documents from constant tables of base values, adding sine waves of the clock
 * and keeping nothing between calls. opsDocument passes a filled row of sides to writeSide, once
 * for the local host and once for the peer. paperDocument walks a row of positions first, because
 * the account's equity needs their summed profit and the equity curve is anchored to that equity.
 * The gate setting goes through gateAt before writeNextLevel, which knows only resolved states.
 */
#include "simulation.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "api/schema.h"
#include "common/json.h"

namespace korvane::station {
namespace {

constexpr double pi = 3.14159265358979323846;

// A smooth wave of the clock: amplitude × sin(2π t / period + phase).
double wave(double t, double period, double amplitude, double phase = 0) {
  // t and period share one unit, seconds here, while phase is in radians. The result stays within
  // ±amplitude, so callers can pick amplitudes that never cross a limit.
  return amplitude * std::sin(2 * pi * t / period + phase);
}

double round2(double v) { return std::round(v * 100) / 100; }

// Every member goes out under the key the dashboard's decoder reads it by.
using api::wire;

// Centre values that writeSide moves by waves. opsDocument tests only host for null, and writeSide
// passes version and runtime on untested, so a row with a host needs both.
struct SideShape {
  const char* host;
  const char* version;
  const char* runtime;
  double equityBase;
  double drawdown;      // percent, before drift
  bool halted;
  double heartbeatAge;  // seconds
  bool heartbeatInMs;   // stamp the heartbeat in milliseconds, as some watchdogs do
  const char* apiOk;    // raw JSON of api_ok, nullptr to leave it out
  double disk;
  double snapshotAge;
  double newsAge;
  int bans;
};

// Per server: local host, then peer host; a null host means the side is missing from the document.
constexpr SideShape sides[3][2] = {
    {{"ctl-sg-1", "v3.8.2", "go1.22 · 6d", 25400, 2.4, false, 20, false, "true", 41, 12, 240, 3},
     {"ctl-sg-2", "v3.8.2", "go1.22 · 6d", 24950, 3.1, false, 35, false, "true", 38, 18, 300, 1}},
    {{"nv2-hk-1", "v3.8.1", "go1.22 · 2d", 18200, 13.5, false, 260, true, "\"yes\"", 84, 150, 1500, 17},
     {"nv2-hk-2", "v3.8.1", "", 17900, 6.2, false, 40, true, "1", 62, 30, 600, 9}},
    {{"nv-tk-1", "v3.7.9", "go1.21 · 41d", 9100, 23.8, true, 900, false, "false", 93, 420, 5400, 212},
     {nullptr, nullptr, nullptr, 0, 0, false, 0, false, nullptr, 0, 0, 0, 0}},
};

void writeSide(json::Writer& json, const SideShape& s, int index, int side, double now) {
  // Offsets the waves so that servers and sides don't move in step: server 1's peer gets 1.7 + 0.9
  // = 2.6 radians.
  double phase = index * 1.7 + side * 0.9;
  json.beginObject();
  json.key(wire<&api::OpsSide::Host>).string(s.host);
  json.key(wire<&api::OpsSide::Version>).string(s.version);
  json.key(wire<&api::OpsSide::Runtime>).string(s.runtime);

  json.key(wire<&api::OpsSide::Engine>).beginObject();
  // Swings by 1% of the base over half an hour: 25400 moves by at most 254 either way.
  double equity = round2(s.equityBase + wave(now, 1800, s.equityBase * 0.01, phase));
  json.key(wire<&api::Engine::Equity>).number(equity);
  json.key(wire<&api::Engine::Upnl>).number(round2(wave(now, 600, s.equityBase * 0.004, phase)));
  json.key(wire<&api::Engine::DrawdownPct>).number(round2(std::max(0.0, s.drawdown + wave(now, 900, 0.8, phase))));
  // Counts and flags come as the station's mixed encodings: a number, a float, a list, a string.
  double hourOfDay = std::fmod(std::floor(now / 3600), 24);
  // Grows by one each UTC hour and falls back at midnight: server 1's peer at 15:30 reports 140 +
  // 37 + 11 + 15 = 203.
  json.key(wire<&api::Engine::NTrades>).number(140 + index * 37 + side * 11 + hourOfDay);
  // Server 1 sends a percentage, the others a fraction near 0.56 or 0.46, so a reader has to cope
  // with both scales under one key.
  json.key(wire<&api::Engine::WinRate>).number(index == 1 ? 54.5 : round2(0.56 - index * 0.05 + wave(now, 3600, 0.01, phase)));
  if (side == 0) {
    json.key(wire<&api::Engine::Positions>).number(index + 2);
  } else {
    json.key(wire<&api::Engine::Positions>).beginArray().string("BTCUSDT").endArray();
  }
  json.key(wire<&api::Engine::Auto>).raw(index == 2 ? "\"off\"" : "\"on\"");
  json.key(wire<&api::Engine::Halted>).boolean(s.halted);
  json.endObject();

  json.key(wire<&api::OpsSide::Watchdog>).beginObject();
  // The age varies by a tenth, so 260 s becomes 234 to 286 s before now. Flooring comes before the
  // conversion to milliseconds, which therefore gives whole seconds times 1000.
  double beat = std::floor(now - s.heartbeatAge - wave(now, 300, s.heartbeatAge * 0.1, phase));
  json.key(wire<&api::Watchdog::T>).number(s.heartbeatInMs ? beat * 1000 : beat);
  if (s.apiOk != nullptr) json.key(wire<&api::Watchdog::APIOK>).raw(s.apiOk);
  json.key(wire<&api::Watchdog::Actions>).beginArray();
  // Server 0's local side gets an empty list, server 2's four entries. They run newest first, a
  // minute apart, starting a minute before the heartbeat, and stay in seconds even where the
  // heartbeat is in milliseconds.
  for (int i = 0; i < index * 2 + side; ++i) {
    json.beginObject().key("t").number(beat - 60 * (i + 1)).key("act").string(i % 2 ? "restart-feed" : "probe").endObject();
  }
  json.endArray();
  json.endObject();

  // The cast drops the fraction, so the total climbs by one every ten minutes, from 0 to 4 extra,
  // and returns to the base after fifty.
  json.key(wire<&api::OpsSide::F2b>).beginObject().key(wire<&api::F2BStats::Total>).integer(s.bans + static_cast<int>(std::fmod(now / 600, 5))).endObject();
  json.key(wire<&api::OpsSide::DiskPct>).number(round2(s.disk + wave(now, 7200, 0.6, phase)));
  json.key(wire<&api::OpsSide::Fresh>).beginObject();
  json.key(wire<&api::Freshness::NewsAgeS>).number(std::round(s.newsAge + wave(now, 600, s.newsAge * 0.1, phase)));
  json.key(wire<&api::Freshness::SnapshotAgeS>).number(std::round(s.snapshotAge + wave(now, 240, s.snapshotAge * 0.1, phase)));
  json.endObject();
  json.endObject();
}

struct PositionShape {
  const char* symbol;
  const char* side;
  const char* mode;
  double entry;
  double lev;
  double margin;
};

// Rows with fewer than four positions are filled up with null symbols, and paperDocument stops at
// the first one. Server 2 uses all four places and has no such end mark.
constexpr PositionShape positions[3][4] = {
    {{"BTCUSDT", "long", "perp", 96250.5, 5, 1200}, {"ETHUSDT", "short", "perp", 3620.4, 3, 800},
     {"SOLUSDT", "buy", "spot", 182.35, 1, 500}, {nullptr, nullptr, nullptr, 0, 0, 0}},
    {{"BTCUSDT", "short", "perp", 97010, 10, 1500}, {"ETHUSDT", " Long ", "", 3555.1, 4, 600},
     {nullptr, nullptr, nullptr, 0, 0, 0}, {nullptr, nullptr, nullptr, 0, 0, 0}},
    {{"BTCUSDT", "long", "perp", 99880, 20, 2000}, {"ETHUSDT", "long", "perp", 3890, 15, 1200},
     {"DOGEUSDT", "hold", "grid", 0.41235, 2, 300}, {"XRPUSDT", "sell", "SPOT", 2.3141, 1, 400}},
};

// Market price of a symbol: the entry moved by a slow wave, so positions drift in and out of profit.
double markPrice(const PositionShape& p, double now, int salt) {
  // Moves at most 1.2% from the entry, so 96250.5 peaks near 97405.51. salt gives each position
  // its own phase.
  return p.entry * (1 + wave(now, 1200, 0.012, salt * 0.7));
}

// Any state other than Ready and Wait is written as filtered, so Cycle must be resolved by gateAt
// before it gets here.
void writeNextLevel(json::Writer& json, Gate state, double now) {
  bool ready = state == Gate::Ready;
  bool wait = state == Gate::Wait;
  const char* direction = wait ? "flat" : "long";
  json.key(wire<&api::NextLevel::Direction>).string(direction);
  json.key(wire<&api::NextLevel::GateReason>).string(ready ? "" : wait ? "trend neutral" : "funding above side max");
  json.key(wire<&api::NextLevel::TrendPass>).boolean(!wait);
  json.key(wire<&api::NextLevel::FundingPass>).raw(ready ? "\"yes\"" : wait ? "1" : "\"no\"");
  json.key(wire<&api::NextLevel::QualityPass>).raw(ready || wait ? "true" : "0");
  // The filtered rate moves between 0.00048 and 0.00056, always above the 0.0003 maximum written
  // below, which agrees with its reason text. The other two rates stay under it.
  double funding = ready ? 0.00008 : wait ? 0.00011 : 0.00052 + wave(now, 120, 0.00004);
  // Seven decimals, since round2 would turn rates this small into 0.
  json.key(wire<&api::NextLevel::FundingRate>).number(std::round(funding * 1e7) / 1e7);
  json.key(wire<&api::NextLevel::FundingSideMax>).number(0.0003);
  json.key(wire<&api::NextLevel::QualityGate>).beginObject().key(wire<&api::QualityGateInfo::ByDirection>).beginObject();
  auto quality = [&](const char* which, double n, double hitRate, double avgEdgePct) {
    json.key(which).beginObject();
    json.key(wire<&api::DirectionQuality::N>).number(n);
    json.key(wire<&api::DirectionQuality::HitRate>).number(hitRate);
    json.key(wire<&api::DirectionQuality::AvgEdgePct>).number(avgEdgePct);
    json.endObject();
  };
  quality("long", 86, 0.58, 0.42);
  quality("short", 61.7, 0.49, -0.05);
  json.endObject().endObject();
}

}  // namespace

// A pinned gate comes back unchanged. Cycle gives Ready for the first 50 s of each 150 s round,
// then Wait, then Filtered: at 1030 s the round is 130 s old, so Filtered.
Gate gateAt(Gate gate, double unixSeconds) {
  if (gate != Gate::Cycle) return gate;
  double phase = std::fmod(unixSeconds, gateCycleSeconds) / gateCycleSeconds;
  // fmod keeps the sign of its first argument, so a time before the epoch gives a negative phase:
  // -30 s gives -0.2, which becomes 0.8.
  if (phase < 0) phase += 1;
  return phase < 1.0 / 3 ? Gate::Ready : phase < 2.0 / 3 ? Gate::Wait : Gate::Filtered;
}

const char* gateName(Gate gate) {
  switch (gate) {
    case Gate::Cycle: return "cycle";
    case Gate::Ready: return "ready";
    case Gate::Wait: return "wait";
    case Gate::Filtered: return "filtered";
  }
  return "cycle";
}

// Compares with gateName, so the spellings live in one place and case matters. gate is left
// untouched on failure. A new Gate value has to join this list to be accepted.
bool parseGate(const std::string& name, Gate& gate) {
  for (Gate g : {Gate::Cycle, Gate::Ready, Gate::Wait, Gate::Filtered}) {
    if (name == gateName(g)) {
      gate = g;
      return true;
    }
  }
  return false;
}

std::string opsDocument(int index, double now) {
  json::Writer json;
  json.beginObject();
  json.key(wire<&api::OpsData::T>).number(std::floor(now));
  // The order must match the second index of sides: local first, then peer.
  const std::string_view names[2] = {wire<&api::OpsData::Local>, wire<&api::OpsData::Peer>};
  for (int side = 0; side < 2; ++side) {
    json.key(names[side]);
    // The key has already been written, so an absent side appears as an explicit null.
    if (sides[index][side].host == nullptr) {
      json.null();
    } else {
      writeSide(json, sides[index][side], index, side, now);
    }
  }
  json.endObject();
  return json.take();
}

std::string paperDocument(int index, double now, Gate gate) {
  json::Writer json;
  json.beginObject();
  double upnlTotal = 0;
  json.key(wire<&api::PaperState::Positions>).beginArray();
  int id = 1000 + index * 100;
  // The bound of four is needed as well as the null test, because a full row has no null symbol to
  // stop at.
  for (int i = 0; i < 4 && positions[index][i].symbol != nullptr; ++i) {
    const PositionShape& p = positions[index][i];
    std::string side = p.side;
    // Matches the exact text only; other values, including " Long " and "hold", are reckoned as
    // long although they are sent as they stand.
    bool isShort = side == "short" || side == "sell";
    double mark = markPrice(p, now, index * 4 + i);
    // Margin times leverage is the position's value at entry: 1200 × 5 = 6000, so a 1.2% rise
    // earns a long 72.
    double quantity = p.margin * p.lev / p.entry;
    double upnl = round2((mark - p.entry) * quantity * (isShort ? -1 : 1));
    // Adds the rounded figures, so the account's total agrees with the profits listed per
    // position.
    upnlTotal += upnl;
    // The stop lies 2% against the position and the target 5% in its favour: a short from 97010
    // gets 98950.2 and 92159.5.
    double stop = p.entry * (isShort ? 1.02 : 0.98);
    double take = p.entry * (isShort ? 0.95 : 1.05);
    json.beginObject();
    // Identifiers come as numbers from one engine version and as strings from another.
    if (i % 2 == 0) {
      json.key(wire<&api::Position::ID>).integer(id + i);
    } else {
      json.key(wire<&api::Position::ID>).string("p-" + std::to_string(id + i));
    }
    json.key(wire<&api::Position::Symbol>).string(p.symbol);
    json.key(wire<&api::Position::Side>).string(p.side);
    json.key(wire<&api::Position::Mode>).string(p.mode);
    json.key(wire<&api::Position::Entry>).number(p.entry);
    // Four decimals keep cheap symbols meaningful: a stop of 0.404103 goes out as 0.4041.
    json.key(wire<&api::Position::SL>).number(std::round(stop * 1e4) / 1e4);
    json.key(wire<&api::Position::TP>).number(std::round(take * 1e4) / 1e4);
    json.key(wire<&api::Position::Lev>).number(p.lev);
    json.key(wire<&api::Position::Margin>).number(p.margin);
    json.key(wire<&api::Position::Upnl>).number(upnl);
    json.endObject();
  }
  json.endArray();

  double base = sides[index][0].equityBase;
  // Gives +8%, +2% and -4% of the base for servers 0 to 2, so server 0 has realized 2032 and
  // server 2 has lost 364.
  double realized = round2(base * (0.08 - index * 0.06));
  double equity = round2(base + realized + upnlTotal);
  json.key(wire<&api::PaperState::Account>).beginObject();
  json.key(wire<&api::PaperAccount::Equity>).number(equity);
  json.key(wire<&api::PaperAccount::Upnl>).number(round2(upnlTotal));
  json.key(wire<&api::PaperAccount::Realized>).number(realized);
  json.endObject();

  json.key(wire<&api::PaperState::Stats>).beginObject();
  json.key(wire<&api::PaperStats::NTrades>).number(212 + index * 41);
  json.key(wire<&api::PaperStats::WinRate>).number(index == 1 ? 51.2 : 0.57 - index * 0.08);
  json.endObject();

  json.key(wire<&api::PaperState::Engine>).beginObject();
  json.key(wire<&api::PaperEngine::StrategyVersion>).string(index == 2 ? "lev-ladder 2.9.0-rc1" : "lev-ladder 3.1.4");
  json.key(wire<&api::PaperEngine::NextLevs>).beginObject();
  json.key("BTCUSDT").beginObject();
  // Fifty seconds is a third of the cycle, so under Cycle the three servers show three different
  // states at any moment.
  writeNextLevel(json, gateAt(gate, now + index * 50), now);
  json.endObject();
  json.key("ETHUSDT").beginObject();
  // Stays at Wait whatever gate the caller passes; the setting affects BTCUSDT alone.
  writeNextLevel(json, Gate::Wait, now);
  json.endObject();
  json.endObject();
  json.endObject();

  // One point a minute for the last 480 minutes, the newest at the current minute: the curve
  // shifts by one point a minute, and its last point is the account's equity now.
  json.key(wire<&api::PaperState::EquityCurve>).beginArray();
  double minute = std::floor(now / 60) * 60;
  const int points = 480;
  // The factor is the drift over the whole curve: server 0 gains 9% of 25400, or 2286, which is
  // 4.7625 a minute.
  double slope = (index == 2 ? -0.18 : index == 1 ? 0.02 : 0.09) * base / points;  // per minute
  auto shape = [&](double t) {
    return slope * (t - minute) / 60 + wave(t, 5400, base * 0.012, index) + wave(t, 1300, base * 0.004, index * 2.1);
  };
  for (int i = points - 1; i >= 0; --i) {
    double t = minute - 60.0 * i;
    // Subtracting shape(minute) makes the offset zero at the newest point, which ties the curve's
    // end to the equity written in the account.
    json.beginArray().number(t).number(round2(equity + shape(t) - shape(minute))).endArray();
  }
  json.endArray();
  json.endObject();
  return json.take();
}

}  // namespace korvane::station
