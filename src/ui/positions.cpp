// The positions card: the entry gate of the next level for BTCUSDT, the table of open positions
// and the account summary, rebuilt every frame from the frame's Snap.
#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>
#include <span>
#include <utility>

#include "common/format.h"
#include "common/text.h"
#include "ui/cards.h"

namespace korvane::ui {

const std::array<PosCol, 7> posCols{{
    {"币种", 0.14f, gui::TextAlign::Start},
    {"方向", 0.08f, gui::TextAlign::Start},
    {"杠杆", 0.10f, gui::TextAlign::Start},
    {"开仓价", 0.19f, gui::TextAlign::End},
    {"止损", 0.19f, gui::TextAlign::End},
    {"止盈", 0.19f, gui::TextAlign::End},
    {"浮盈", 0.11f, gui::TextAlign::End},
}};

namespace {

// The one instrument whose gate the card shows; the key is matched exactly.
constexpr std::string_view gateSymbol = "BTCUSDT";

QString qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label that fills the width it is given, so its alignment places it within its cell.
struct FullWidth {
  gui::Label label;
  Dimensions operator()(Context& ctx) const { return gui::fullWidth(ctx, label); }
};

struct Verdict {
  std::string_view status;
  Color color;
};

// One flexed child per column, each weighted as its column, over the given cell widgets.
template <std::size_t... I>
std::array<gui::FlexChild, posCols.size()> columnsOf(std::array<FullWidth, posCols.size()>& cells,
                                                     std::index_sequence<I...>) {
  return {gui::FlexChild{true, posCols[I].weight, gui::WidgetRef(cells[I])}...};
}
std::array<gui::FlexChild, posCols.size()> columnsOf(std::array<FullWidth, posCols.size()>& cells) {
  return columnsOf(cells, std::make_index_sequence<posCols.size()>());
}

Verdict gateVerdict(const theme::themeSpec& palette, const api::NextLevel& level) {
  if (level.TrendPass && level.FundingPass && level.QualityPass)
    return {"ENTRY READY", palette.green};
  if (level.Direction == "flat") return {"WAIT", palette.muted};
  return {"FILTERED", palette.red};
}

}  // namespace

SideText sideLabel(const theme::themeSpec& palette, std::string_view side) {
  const QString t = qstring(trimSpace(side)).toLower();
  if (t.isEmpty()) return {"-", palette.muted};
  if (t == u"buy" || t == u"long") return {"多", palette.green};
  if (t == u"sell" || t == u"short") return {"空", palette.red};
  return {qstring(side).toUpper().toStdString(), palette.muted};
}

std::string levLabel(const api::Position& position) {
  if (qstring(trimSpace(position.Mode)).compare(u"spot", Qt::CaseInsensitive) == 0) return "现货";
  if (position.Lev > 1) return fmtShortestG(position.Lev) + "x";
  if (!position.Mode.empty()) return position.Mode;
  return "现货";
}

std::string_view passLabel(api::FlexBool pass) { return pass ? "PASS" : "BLOCK"; }

std::string fmtPrice(double price) {
  // Only an exact zero means "no price"; NaN is formatted like any other value.
  if (price == 0) return "-";
  return fmtG6(price);
}

Dimensions posHeader(Context& ctx, const Style& style) {
  std::array<FullWidth, posCols.size()> titles;
  for (std::size_t i = 0; i < posCols.size(); ++i) {
    titles[i].label = lbl(style, std::string(posCols[i].title), 11, style.palette.muted);
    titles[i].label.alignment = posCols[i].align;
  }
  std::array<gui::FlexChild, posCols.size()> children = columnsOf(titles);
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(ctx, children);
}

Dimensions posRow(Context& ctx, const Style& style, const api::Position& position) {
  const theme::themeSpec& palette = style.palette;
  struct Cell {
    std::string txt;
    Color col;
    bool mono;
    bool bold;
  };
  SideText side = sideLabel(palette, position.Side);
  const std::array<Cell, posCols.size()> cells{{
      {position.Symbol, palette.text, true, true},
      {std::move(side.text), side.color, false, true},
      {levLabel(position), palette.muted, true, false},
      {fmtPrice(position.Entry), palette.text, true, false},
      {fmtPrice(position.SL), palette.muted, true, false},
      {fmtPrice(position.TP), palette.muted, true, false},
      {cformat("%+.2f", position.Upnl), position.Upnl < 0 ? palette.red : palette.green, true,
       false},
  }};

  std::array<FullWidth, posCols.size()> labels;
  for (std::size_t i = 0; i < posCols.size(); ++i) {
    const Cell& cell = cells[i];
    labels[i].label =
        cell.mono ? mono(style, cell.txt, 12, cell.col) : lbl(style, cell.txt, 12, cell.col);
    // "bold" cells are medium, not bold: the symbol and side stand out without shouting.
    if (cell.bold) labels[i].label.weight = gui::FontWeight::Medium;
    labels[i].label.alignment = posCols[i].align;
  }
  std::array<gui::FlexChild, posCols.size()> children = columnsOf(labels);
  return gui::Inset{.top = 4, .bottom = 4}(ctx, [&](Context& c) {
    return gui::fullWidth(c, [&](Context& row) {
      return gui::Flex{.alignment = gui::Alignment::Middle}.layout(row, children);
    });
  });
}

namespace {

// "暂无数据", or "不可达" after a failed fetch, while there is no document.
Dimensions noPaper(Context& ctx, const Style& style, bool failed) {
  gui::Label label = failed ? lbl(style, "不可达", 13, style.palette.red)
                            : lbl(style, "暂无数据", 13, style.palette.muted);
  label.alignment = gui::TextAlign::Middle;
  return gui::Inset{.top = 20, .bottom = 20}(ctx, FullWidth{std::move(label)});
}

// The entry gate of the next level: strategy version, direction and quality with the verdict
// chip, the three passes with the funding figures, the reason when filtered, a rule.
Dimensions gatePanel(Context& ctx, const Style& style, std::string_view strategyVersion,
                     const api::NextLevel& next) {
  const theme::themeSpec& palette = style.palette;
  std::string quality = "quality -- · edge --";
  std::string samples = "--";
  const auto& byDirection = next.QualityGate.ByDirection;
  if (const auto found = byDirection.find(next.Direction); found != byDirection.end()) {
    quality = cformat("quality %.1f%% · edge %+.4f%%", found->second.HitRate * 100,
                      found->second.AvgEdgePct);
    samples = cformat("%lld", static_cast<long long>(found->second.N.value));
  }
  const Verdict verdict = gateVerdict(palette, next);

  const gui::Label version = mono(style, std::string(strategyVersion), 11, palette.accent);
  const gui::Label direction = mono(
      style, cformat("BTC %s · %s", next.Direction.c_str(), quality.c_str()), 11, palette.muted);
  const auto statusRow = [&](Context& r) {
    return gui::fullWidth(r, [&](Context& row) {
      return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
          .layout(row, gui::rigid(direction), gui::rigid([&](Context& chipCtx) {
                    return chip(chipCtx, style, std::string(verdict.status), verdict.color);
                  }));
    });
  };
  const gui::Label passes = mono(
      style,
      cformat("trend %s · funding %s · quality %s · fee %+.4f%% / max %+.4f%% · samples %s",
              passLabel(next.TrendPass).data(), passLabel(next.FundingPass).data(),
              passLabel(next.QualityPass).data(), next.FundingRate * 100,
              next.FundingSideMax * 100, samples.c_str()),
      10, palette.muted);
  const auto passLine = [&](Context& p) { return gui::Inset{.top = 3}(p, passes); };
  const gui::Label blocked = mono(style, "blocked: " + next.GateReason, 10, palette.red);
  const auto blockedLine = [&](Context& b) { return gui::Inset{.top = 3}(b, blocked); };
  const auto rule = [&](Context& d) { return insetDivider(d, style); };

  std::array<gui::FlexChild, 5> children{{
      {false, 0, gui::WidgetRef(version)},
      {false, 0, gui::WidgetRef(statusRow)},
      {false, 0, gui::WidgetRef(passLine)},
      {false, 0, gui::WidgetRef(blockedLine)},
      {false, 0, gui::WidgetRef(rule)},
  }};
  std::span<gui::FlexChild> shown(children);
  if (verdict.status != "FILTERED" || next.GateReason.empty()) {
    children[3] = children[4];
    shown = shown.first(4);
  }
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(ctx, shown);
}

// One posRow per position, or "当前无持仓".
Dimensions positionRows(Context& ctx, const Style& style,
                        std::span<const api::Position> positions) {
  if (positions.empty()) {
    gui::Label empty = lbl(style, "当前无持仓", 12, style.palette.muted);
    empty.alignment = gui::TextAlign::Middle;
    return gui::Inset{.top = 14, .bottom = 12}(ctx, FullWidth{std::move(empty)});
  }
  // The rows stack as rigid children of a column would: each gets what the earlier ones left of
  // the height, at the column's width.
  int y = 0;
  int width = ctx.constraints.min.x;
  for (const api::Position& position : positions) {
    Context row = ctx;
    row.constraints.min.y = 0;
    row.constraints.max.y = std::max(0, ctx.constraints.max.y - y);
    auto offset = ctx.ops->pushOffset({0, y});
    const Dimensions d = posRow(row, style, position);
    offset.pop();
    y += d.size.height;
    width = std::max(width, d.size.width);
  }
  return {ctx.constraints.constrain({width, y}), 0};
}

// Equity, realised profit, closed trades and win rate at the left; floating profit at the right.
Dimensions accountSummary(Context& ctx, const Style& style, const api::PaperState& paper) {
  const theme::themeSpec& palette = style.palette;
  const gui::Label totals = mono(
      style,
      cformat("权益 %.2f · 已实现 %+.2f · 平仓 %lld 笔 · 胜率 %.1f%%", paper.Account.Equity,
              paper.Account.Realized, static_cast<long long>(paper.Stats.NTrades.value),
              pct(paper.Stats.WinRate)),
      12, palette.muted);
  const gui::Label floating = mono(style, cformat("浮盈 %+.2f", paper.Account.Upnl), 12,
                                   pnlColor(palette, paper.Account.Upnl));
  return gui::fullWidth(ctx, [&](Context& row) {
    return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
        .layout(row, gui::rigid(totals), gui::rigid(floating));
  });
}

// The gate panel when the document has one for the instrument, the table, the summary.
Dimensions positionsContent(Context& ctx, const Style& style, const api::PaperState& paper) {
  const auto level = paper.Engine.NextLevs.find(std::string(gateSymbol));
  const api::NextLevel* gate = level == paper.Engine.NextLevs.end() ? nullptr : &level->second;

  const auto panel = [&](Context& g) {
    return gatePanel(g, style, paper.Engine.StrategyVersion, *gate);
  };
  const auto header = [&](Context& h) { return posHeader(h, style); };
  const auto headerRule = [&](Context& d) {
    return gui::Inset{.top = 6, .bottom = 4}(d, [&](Context& r) { return divider(r, style); });
  };
  const auto rows = [&](Context& r) { return positionRows(r, style, paper.Positions); };
  const auto summaryRule = [&](Context& d) { return insetDivider(d, style); };
  const auto summary = [&](Context& s) { return accountSummary(s, style, paper); };

  std::array<gui::FlexChild, 6> children{{
      {false, 0, gui::WidgetRef(panel)},
      {false, 0, gui::WidgetRef(header)},
      {false, 0, gui::WidgetRef(headerRule)},
      {false, 0, gui::WidgetRef(rows)},
      {false, 0, gui::WidgetRef(summaryRule)},
      {false, 0, gui::WidgetRef(summary)},
  }};
  std::span<gui::FlexChild> shown(children);
  if (gate == nullptr) shown = shown.subspan(1);
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(ctx, shown);
}

}  // namespace

Dimensions positionsCard(Context& ctx, const Style& style, const api::PaperState* paper,
                         std::string_view paperErr) {
  const auto content = [&](Context& c) {
    return paper ? positionsContent(c, style, *paper) : noPaper(c, style, !paperErr.empty());
  };
  return card(ctx, style, style.palette.card, content);
}

}  // namespace korvane::ui
