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

// One flexed child per column, weighted as its column: cell(i) is column i's label, filling the
// width its share gives it so that its alignment places it within the cell.
template <class Cell>
auto columns(Cell cell) {
  return gui::flexedEach(
      posCols.size(), [](std::size_t i) { return posCols[i].weight; },
      [cell](Context& ctx, std::size_t i) { return gui::fullWidth(ctx, cell(i)); });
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
  const auto title = [&style](std::size_t i) {
    gui::Label label = lbl(style, std::string(posCols[i].title), 11, style.palette.muted);
    label.alignment = posCols[i].align;
    return label;
  };
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(ctx, columns(title));
}

Dimensions posRow(Context& ctx, const Style& style, const PositionRow& row) {
  const auto cell = [&style, &row](std::size_t i) {
    const PositionCell& text = row[i];
    const Color color = toneColor(style.palette, text.tone);
    gui::Label label =
        text.mono ? mono(style, text.text, 12, color) : lbl(style, text.text, 12, color);
    // "bold" cells are medium, not bold: the symbol and side stand out without shouting.
    if (text.bold) label.weight = gui::FontWeight::Medium;
    label.alignment = posCols[i].align;
    return label;
  };
  return gui::Inset{.top = 4, .bottom = 4}(ctx, [&](Context& c) {
    return gui::fullWidth(c, [&](Context& r) {
      return gui::Flex{.alignment = gui::Alignment::Middle}.layout(r, columns(cell));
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

  return gui::Flex{.axis = gui::Axis::Vertical}.layout(
      ctx, gui::rigid(version), gui::rigid(statusRow), gui::rigid(passLine),
      gui::when(!gate.blocked.empty(), gui::rigid(blockedLine)), gui::rigid(rule));
}

// One posRow per position, or "当前无持仓".
Dimensions positionRows(Context& ctx, const Style& style, std::span<const PositionRow> positions) {
  if (positions.empty()) {
    gui::Label empty = lbl(style, "当前无持仓", 12, style.palette.muted);
    empty.alignment = gui::TextAlign::Middle;
    return gui::Inset{.top = 14, .bottom = 12}(ctx, FullWidth{std::move(empty)});
  }
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(
      ctx, gui::each(positions, [&](Context& row, const PositionRow& position) {
        return posRow(row, style, position);
      }));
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

  return gui::Flex{.axis = gui::Axis::Vertical}.layout(
      ctx, gui::when(view.gate.has_value(), gui::rigid(panel)), gui::rigid(header),
      gui::rigid(headerRule), gui::rigid(rows), gui::rigid(summaryRule), gui::rigid(summary));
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
