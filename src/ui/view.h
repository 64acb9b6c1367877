#pragma once
// The frame's view model: everything the top bar, the cards and the footer show that is worked
// out from the frame's Snap and time rather than copied out of it — the status line, the alert
// list with its counts, each engine side's texts and red flags, the entry gate's verdict, the
// positions' rows and the account summary, the chart's plotted points, range and change, and the
// footer's server. deriveView computes all of it once per frame, purely from its arguments; the
// cards only lay it out and paint it in the frame's Style (ui/cards.h, ui/topbar.h).
//
// Colours stay out of it. Where a value's colour depends on the data, the view names a Tone and
// the card looks the tone up in the frame's palette, so one view draws alike in every theme and a
// test can check a decision without laying anything out.
//
// The view borrows from the Snap it was derived from (the plotted points, the strategy version):
// it lives no longer than that Snap, which the frame holds until the frame is laid out.
//
// Cost of deriveView, per frame, for a busy document (two full sides raising warnings, the entry
// gate, five positions, 360 plotted of 5000 points): the alert rules run once, into one vector
// with room for 8 alerts, and at most 15 alerts are sorted (a handful of comparisons of short
// strings); each engine side formats about ten short texts, most within a string's inline
// buffer, plus one vector of its rows; the gate three texts; each position seven cells (one
// vector of rows for all); the chart one pass over the plotted points for the high and the low,
// the points not copied. In all 30 heap allocations and no other sorting, 31 µs of CPU on the
// 2-core development machine (korvane_cards_bench, BM_DeriveView), against about 4 ms for laying
// out and painting a whole frame at 1x. With the watch's outcomes the rules run twice more, once
// for each other server's badge, and each server keeps copies of at most three alerts for its
// hover card.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/alerts.h"
#include "api/records.h"
#include "common/color.h"
#include "state/state.h"
#include "theme/theme.h"

namespace korvane::ui {

// A colour named by its meaning; the card reads it from the frame's palette (toneColor).
// Warning is the one colour outside the palettes: the same amber in every theme.
enum class Tone : std::uint8_t { Text, Muted, Accent, Green, Red, Warning };
inline constexpr Color warningAmber = Color::hex(0xB57700FF);
Color toneColor(const theme::themeSpec& palette, Tone tone);
// `Red` for a loss, `Green` for a gain or nothing (NaN included): pnlColor's rule.
Tone pnlTone(double x);

// What a card shows when its document is missing: nothing yet ("暂无数据") or, after a failed
// fetch, "不可达".
enum class Absence : std::uint8_t { Waiting, Failed };

// ---- top bar ----
// The status line and the refresh button while a fetch runs.
inline constexpr std::string_view refreshingText = "刷新中…";

// ---- server health: each server button's badge and hover card ----
// What the alert rules make of one server's latest ops outcome at the frame's time.
struct ServerHealth {
  std::optional<AlertSeverity> worst;  // the badge's colour (alertColor); none: nothing stored
  std::string updated;                 // "已更新 HH:MM:SS" of the outcome, or "未获取"
  std::vector<OpsAlert> worstAlerts;   // the first three that are not ok; none: "全部正常"
};

struct TopBarView {
  std::array<std::string_view, 3> serverLabels{};  // the server table's labels, in its order
  std::array<std::string_view, 3> serverURLs{};    // and their base URLs
  // The selected server's from the frame's Snap, so it agrees with the alerts card; the others'
  // from the watch's outcomes.
  std::array<ServerHealth, 3> health{};
  std::int64_t selected = 0;
  bool fetching = false;
  std::string status;  // the status line: the first case that applies
  Tone statusTone = Tone::Muted;
};
TopBarView deriveTopBar(const Snap& snap);

// ---- alerts ----
struct AlertsView {
  std::vector<OpsAlert> alerts;  // evaluateOpsAlerts' order; empty: the waiting line
  int critical = 0, warning = 0, ok = 0;
};
// The alert rules at `now`, counted. The card and the new-critical watch both take their alerts
// from here.
AlertsView deriveAlerts(const api::OpsData* ops, std::string_view opsErr,
                        std::chrono::system_clock::time_point now);
// A server's health from the alerts of its latest ops outcome (an outcome always gives at least
// one alert, so none means nothing stored) and when that outcome was stored.
ServerHealth deriveHealth(const AlertsView& alerts, std::chrono::system_clock::time_point stored);

// ---- engine pair ----
enum class EngineMode : std::uint8_t { None, Halted, Auto, Manual };

// One key-value row of an engine card.
struct KeyValue {
  std::string_view key;
  std::string value;
  Tone tone = Tone::Text;
};

struct EngineView {
  std::string_view title;                  // "本机" or "对端"
  std::optional<Absence> absent;           // set: the side is missing, only the placeholder
  std::string host;                        // "?" when the document names none
  std::string runtime;                     // no chip when empty
  std::string version;                     // no line when empty
  EngineMode mode = EngineMode::None;      // None: no engine summary, no mode chip
  std::string equity, upnl;                // only with an engine
  Tone upnlTone = Tone::Green;
  std::vector<KeyValue> rows;              // the engine's rows (with an engine), then the side's
};
EngineView deriveEngine(std::string_view title, const api::OpsSide* side, std::string_view opsErr,
                        std::chrono::system_clock::time_point now);

// ---- positions card ----
enum class GateVerdict : std::uint8_t { EntryReady, Wait, Filtered };
std::string_view Label(GateVerdict verdict);  // "ENTRY READY", "WAIT", "FILTERED"
Tone verdictTone(GateVerdict verdict);
// All three passes: ready; otherwise "flat" (exactly) waits and anything else is filtered.
GateVerdict gateVerdict(const api::NextLevel& level);

struct GateView {
  std::string_view strategyVersion;
  std::string direction;  // "BTC <direction> · quality … · edge …"
  GateVerdict verdict = GateVerdict::Filtered;
  std::string passes;   // the three passes, the funding figures and the samples
  std::string blocked;  // "blocked: <reason>" when filtered with a reason, else empty: no line
};

// One table cell, in the column of its index in posCols.
struct PositionCell {
  std::string text;
  Tone tone = Tone::Text;
  bool mono = true;
  bool bold = false;  // medium weight
};
using PositionRow = std::array<PositionCell, 7>;
PositionRow positionRow(const api::Position& position);

struct PositionsView {
  std::optional<Absence> absent;  // set: no document, only the placeholder
  std::optional<GateView> gate;   // only for a document with a BTCUSDT entry
  std::vector<PositionRow> rows;  // empty: "当前无持仓"
  std::string totals;             // equity, realised, closed trades, win rate
  std::string floating;           // "浮盈 …"
  Tone floatingTone = Tone::Green;
};
PositionsView derivePositions(const api::PaperState* paper, std::string_view paperErr);

// ---- equity chart ----
struct ChartView {
  Absence absence = Absence::Waiting;      // shown while `points` is empty
  std::span<const api::EquityPoint> points;  // the last (at most 360) points; empty below two
  double low = 0, high = 0;
  std::string current, change, range;  // "%.2f", "%+.2f", "高 … · 低 … · N 点"
  Tone changeTone = Tone::Green;       // pnlColor's rule
  Tone curveTone = Tone::Green;        // green unless the curve ends lower than it starts
};
ChartView deriveChart(const api::PaperState* paper, std::string_view paperErr);

// ---- the whole frame ----
struct FrameView {
  TopBarView topBar;
  std::array<EngineView, 2> engines;  // local, peer
  AlertsView alerts;
  PositionsView positions;
  ChartView chart;
  std::string_view footerServer;  // the selected server's base URL
};
// `watched`: each server's last ops outcome, for the badges of the servers not selected; without
// it they have none.
FrameView deriveView(const Snap& snap, std::chrono::system_clock::time_point now);
FrameView deriveView(const Snap& snap, const WatchedOutcomes& watched,
                     std::chrono::system_clock::time_point now);

}  // namespace korvane::ui
