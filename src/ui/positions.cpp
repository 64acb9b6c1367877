// The positions card: the entry gate of the next level for BTCUSDT, the table of open positions
// and the account summary, laid out every frame from the frame's view model. The text functions
// of the table's cells live here too; the view model calls them.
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

QString qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label that fills the width it is given, so its alignment places it within its cell.
struct FullWidth {
  gui::Label label;
  Dimensions operator()(Context& ctx) const { return gui::fullWidth(ctx, label); }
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

}  // namespace

SideText sideLabel(std::string_view side) {
  const std::string_view t = trimSpace(side);
  auto is = [&](std::string_view word) { return equalsIgnoringCase(t, word, CaseRule::Lower); };
  if (t.empty()) return {"-", Tone::Muted};
  if (is("buy") || is("long")) return {"多", Tone::Green};
  if (is("sell") || is("short")) return {"空", Tone::Red};
  // Upper case for display is a full Unicode mapping ("ß" becomes "SS"): the toolkit's tables.
  return {qstring(side).toUpper().toStdString(), Tone::Muted};
}

std::string levLabel(const api::Position& position) {
  if (equalsIgnoringCase(trimSpace(position.Mode), "spot", CaseRule::Fold)) return "现货";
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

Dimensions posRow(Context& ctx, const Style& style, const PositionRow& row) {
  std::array<FullWidth, posCols.size()> labels;
  for (std::size_t i = 0; i < posCols.size(); ++i) {
    const PositionCell& cell = row[i];
    const Color color = toneColor(style.palette, cell.tone);
    labels[i].label =
        cell.mono ? mono(style, cell.text, 12, color) : lbl(style, cell.text, 12, color);
    // "bold" cells are medium, not bold: the symbol and side stand out without shouting.
    if (cell.bold) labels[i].label.weight = gui::FontWeight::Medium;
    labels[i].label.alignment = posCols[i].align;
  }
  std::array<gui::FlexChild, posCols.size()> children = columnsOf(labels);
  return gui::Inset{.top = 4, .bottom = 4}(ctx, [&](Context& c) {
    return gui::fullWidth(c, [&](Context& r) {
      return gui::Flex{.alignment = gui::Alignment::Middle}.layout(r, children);
    });
  });
}

namespace {

// "暂无数据", or "不可达" after a failed fetch, while there is no document.
Dimensions noPaper(Context& ctx, const Style& style, Absence absence) {
  gui::Label label = absence == Absence::Failed ? lbl(style, "不可达", 13, style.palette.red)
                            : lbl(style, "暂无数据", 13, style.palette.muted);
  label.alignment = gui::TextAlign::Middle;
  return gui::Inset{.top = 20, .bottom = 20}(ctx, FullWidth{std::move(label)});
}

// The entry gate of the next level: strategy version, direction and quality with the verdict
// chip, the three passes with the funding figures, the reason when filtered, a rule.
Dimensions gatePanel(Context& ctx, const Style& style, const GateView& gate) {
  const theme::themeSpec& palette = style.palette;
  const gui::Label version = mono(style, std::string(gate.strategyVersion), 11, palette.accent);
  const gui::Label direction = mono(style, gate.direction, 11, palette.muted);
  const auto statusRow = [&](Context& r) {
    return gui::fullWidth(r, [&](Context& row) {
      return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
          .layout(row, gui::rigid(direction), gui::rigid([&](Context& chipCtx) {
                    return chip(chipCtx, style, std::string(Label(gate.verdict)),
                                toneColor(palette, verdictTone(gate.verdict)));
                  }));
    });
  };
  const gui::Label passes = mono(style, gate.passes, 10, palette.muted);
  const auto passLine = [&](Context& p) { return gui::Inset{.top = 3}(p, passes); };
  const gui::Label blocked = mono(style, gate.blocked, 10, palette.red);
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
  if (gate.blocked.empty()) {
    children[3] = children[4];
    shown = shown.first(4);
  }
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(ctx, shown);
}

// One posRow per position, or "当前无持仓".
Dimensions positionRows(Context& ctx, const Style& style, std::span<const PositionRow> positions) {
  if (positions.empty()) {
    gui::Label empty = lbl(style, "当前无持仓", 12, style.palette.muted);
    empty.alignment = gui::TextAlign::Middle;
    return gui::Inset{.top = 14, .bottom = 12}(ctx, FullWidth{std::move(empty)});
  }
  // The rows stack as rigid children of a column would: each gets what the earlier ones left of
  // the height, at the column's width.
  int y = 0;
  int width = ctx.constraints.min.x;
  for (const PositionRow& position : positions) {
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
Dimensions accountSummary(Context& ctx, const Style& style, const PositionsView& view) {
  const theme::themeSpec& palette = style.palette;
  const gui::Label totals = mono(style, view.totals, 12, palette.muted);
  const gui::Label floating =
      mono(style, view.floating, 12, toneColor(palette, view.floatingTone));
  return gui::fullWidth(ctx, [&](Context& row) {
    return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
        .layout(row, gui::rigid(totals), gui::rigid(floating));
  });
}

// The gate panel when the document has one for the instrument, the table, the summary.
Dimensions positionsContent(Context& ctx, const Style& style, const PositionsView& view) {
  const auto panel = [&](Context& g) { return gatePanel(g, style, *view.gate); };
  const auto header = [&](Context& h) { return posHeader(h, style); };
  const auto headerRule = [&](Context& d) {
    return gui::Inset{.top = 6, .bottom = 4}(d, [&](Context& r) { return divider(r, style); });
  };
  const auto rows = [&](Context& r) { return positionRows(r, style, view.rows); };
  const auto summaryRule = [&](Context& d) { return insetDivider(d, style); };
  const auto summary = [&](Context& s) { return accountSummary(s, style, view); };

  std::array<gui::FlexChild, 6> children{{
      {false, 0, gui::WidgetRef(panel)},
      {false, 0, gui::WidgetRef(header)},
      {false, 0, gui::WidgetRef(headerRule)},
      {false, 0, gui::WidgetRef(rows)},
      {false, 0, gui::WidgetRef(summaryRule)},
      {false, 0, gui::WidgetRef(summary)},
  }};
  std::span<gui::FlexChild> shown(children);
  if (!view.gate) shown = shown.subspan(1);
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(ctx, shown);
}

}  // namespace

Dimensions positionsCard(Context& ctx, const Style& style, const PositionsView& positions) {
  const auto content = [&](Context& c) {
    return positions.absent ? noPaper(c, style, *positions.absent)
                            : positionsContent(c, style, positions);
  };
  return card(ctx, style, style.palette.card, content);
}

}  // namespace korvane::ui
