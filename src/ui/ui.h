#pragma once
// The user-interface object and every drawing operation of the dashboard.
//
// UI lives for the whole run, is built once by the event loop and is used only on the GUI thread.
// Every frame rebuilds the whole layout from one Snap, the current palette and the current
// background; the only interface state kept across frames lives here: the clickables, the window
// bar's state and the body's scroll position.
//
// Where things are drawn:
//   frame.cpp       frame, windowBar, syncPalette
//   background.cpp  paintBackground, paintCoverImage
//   kit.cpp         lbl, mono, pnlColor, card, chip, divider, insetDivider, sectionHeader, kvRow
//   topbar.cpp      compact, topBar, titleRow, controlRow, title, serverControls, serverButton,
//                   refreshButton, appearanceButton, statusLabel
//   body.cpp        body
//   alerts_card.cpp alertsCard, alertRow, alertColor
//   engines.cpp     enginePair, engineCard
//   positions.cpp   positionsCard, posHeader, posRow, sideLabel, levLabel, passLabel, fmtPrice
//   chart.cpp       chartCard, drawCurve
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/alerts.h"
#include "api/records.h"
#include "state/state.h"
#include "common/color.h"
#include "gui/decorations.h"
#include "gui/input.h"
#include "gui/layout.h"
#include "gui/list.h"
#include "gui/text.h"
#include "gui/theme.h"

class QImage;

namespace korvane::gui {
class Window;
}

namespace korvane::ui {

using gui::Context;
using gui::Dimensions;
using gui::Dp;
using gui::Sp;

class UI;

// What the key presses of one frame ask for, as the controls they stand in for would: Ctrl+W
// closes; 1, 2, 3 select a server; F5 and Ctrl+R refresh; T and B step the theme and the
// background, once per press; Up/Down scroll the body by a wheel step, Page Up/Page Down by a
// page, Home/End to either end. Other keys, and these with modifiers they do not name, do
// nothing.
struct KeyCommands {
  bool close = false;
  std::vector<std::int64_t> servers{};  // in the order pressed
  bool refresh = false;
  int themeSteps = 0;
  int backgroundSteps = 0;
  enum class Jump { None, Start, End } jump = Jump::None;  // applied before the steps below
  int lines = 0;  // wheel steps, positive towards the end
  int pages = 0;
};
KeyCommands keyCommands(std::span<const gui::KeyPress> keys);

// A key on the left and a value on the right, one line each; made by UI::kvRow, laid out within
// the frame that made it.
struct KvRow {
  const UI* ui;
  std::string key;
  std::string value;
  Color color;
  Dimensions operator()(Context& ctx) const;
};

class UI {
 public:
  // `win` and `redraw` may be null (tests lay frames out without a window). `redraw` is what
  // background refreshes call to ask for a new frame.
  UI(gui::Theme& th, gui::Window* win, Invalidator* redraw, State& st);

  // ---- frame driver and window bar ----
  // One frame: apply the clicks, paint the background, take one Snap, lay the window out.
  void frame(Context& ctx);
  Dimensions windowBar(Context& ctx);
  // Copies bg, text, accent and buttonText of the current palette into the toolkit theme.
  void syncPalette();

  // ---- background ----
  void paintBackground(Context& ctx);

  // ---- top bar ----
  // True when the maximum width is below 1040 dp (in whole pixels); exactly 1040 dp is not.
  bool compact(const Context& ctx) const;
  Dimensions topBar(Context& ctx, const Snap& snap);
  Dimensions titleRow(Context& ctx, const Snap& snap);
  Dimensions controlRow(Context& ctx, const Snap& snap);
  Dimensions title(Context& ctx);
  Dimensions serverControls(Context& ctx, std::int64_t selected);
  Dimensions serverButton(Context& ctx, std::size_t index, std::int64_t selected);
  Dimensions refreshButton(Context& ctx, const Snap& snap);
  Dimensions appearanceButton(Context& ctx, gui::Clickable& button, std::string text);
  gui::Label statusLabel(const Snap& snap) const;

  // ---- widget kit ----
  gui::Label lbl(std::string text, Sp size, Color color) const;
  gui::Label mono(std::string text, Sp size, Color color) const;
  Dimensions chip(Context& ctx, std::string text, Color color) const;
  Dimensions sectionHeader(Context& ctx, std::string title) const;
  KvRow kvRow(std::string key, std::string value, Color color) const;

  // ---- cards ----
  Dimensions body(Context& ctx, const Snap& snap);
  Dimensions alertsCard(Context& ctx, const Snap& snap);
  Dimensions alertRow(Context& ctx, const OpsAlert& alert);
  Dimensions enginePair(Context& ctx, const Snap& snap);
  Dimensions engineCard(Context& ctx, std::string_view title, const api::OpsSide* side,
                        std::string_view opsErr);
  Dimensions positionsCard(Context& ctx, const Snap& snap);
  Dimensions posHeader(Context& ctx);
  Dimensions posRow(Context& ctx, const api::Position& position);
  Dimensions chartCard(Context& ctx, const Snap& snap);

  // ---- state, in this order ----
  gui::Theme& th;
  gui::Window* win;
  State& st;
  std::array<gui::Clickable, 3> srvBtns;  // one per row of `servers`
  gui::Decorations decorations;
  gui::Clickable refreshBtn;
  gui::Clickable themeBtn;
  gui::Clickable backgroundBtn;
  gui::List list;
  gui::Hover chartHover;  // the pointer over the equity chart's plot area
  // The wall clock the cards judge ages by; the system's unless a picture must be reproducible.
  std::function<std::chrono::system_clock::time_point()> clock = &std::chrono::system_clock::now;

 private:
  Invalidator* redraw_;
};

// ---- widget kit (no UI state needed) ----
Color pnlColor(double x);
Dimensions card(Context& ctx, Color fill, gui::WidgetRef content);
Dimensions divider(Context& ctx);
Dimensions insetDivider(Context& ctx);

// ---- background ----
// Draws `image` so that it covers the context's area, centred, cut equally at both ends of the
// longer axis. Draws nothing when `image` is null.
void paintCoverImage(const QImage* image, Context& ctx);

// ---- alerts card ----
Color alertColor(AlertSeverity severity);

// ---- positions card ----
struct PosCol {
  std::string_view title;
  float weight;
  gui::TextAlign align;
};
extern const std::array<PosCol, 7> posCols;

struct SideText {
  std::string text;
  Color color;
};
SideText sideLabel(std::string_view side);
std::string levLabel(const api::Position& position);
std::string_view passLabel(api::FlexBool pass);
std::string fmtPrice(double price);

// ---- equity chart ----
// Paints the chart area for at least two points; returns its size in pixels.
Dimensions drawCurve(Context& ctx, std::span<const api::EquityPoint> points, double low,
                     double high, Color color);
// Over the chart area drawCurve paints in the same context: for the pointer at `pointer` (area
// pixels), a thin vertical line through the nearest point, a dot on the curve there, and a label
// (made by `label` from its text) with that point's equity and time, kept inside the area.
void drawCrosshair(Context& ctx, std::span<const api::EquityPoint> points, double low,
                   double high, Color color, gui::PointF pointer,
                   const std::function<gui::Label(std::string)>& label);
// "<equity %.2f> · MM-DD HH:MM" in local time, the first number read as Unix seconds (or
// milliseconds above 10^12); "第 N 点" (N from 1) for `index` instead when it is 0 or less.
std::string crosshairText(const api::EquityPoint& point, std::size_t index);

}  // namespace korvane::ui
