#pragma once
// The user-interface object and the frame driver.
//
// UI lives for the whole run, is built once by the event loop and is used only on the GUI thread.
// It keeps only what lasts across frames: the top bar's clickables, the window bar's state and the
// body's scroll position. Each frame the driver applies the clicks, builds the frame's Style (the
// shaper and a copy of the current palette), paints the background, takes one Snap, derives the
// frame's view model from it at the frame's time (ui/view.h) and hands Style and view down to the
// window bar, the top bar and the body; the cards only lay their part out (ui/cards.h,
// ui/topbar.h, ui/kit.h). Last, over everything, the card of the server button the pointer rests
// on.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gui/alarm.h"
#include "gui/decorations.h"
#include "gui/list.h"
#include "gui/text.h"
#include "pictures/pictures.h"
#include "state/state.h"
#include "theme/theme.h"
#include "ui/kit.h"
#include "ui/topbar.h"

class QImage;

namespace korvane::gui {
class Window;
}

namespace korvane::ui {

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

class UI {
 public:
  // `shaper` shapes every text of every frame. `win` and `redraw` may be null (tests lay frames
  // out without a window). `redraw` is what background refreshes call to ask for a new frame.
  UI(gui::Shaper& shaper, gui::Window* win, Invalidator* redraw, State& st);
  ~UI();
  UI(const UI&) = delete;
  UI& operator=(const UI&) = delete;

  // One frame at the wall-clock time `now`: apply the clicks, paint the background, take one
  // Snap, derive the view model from it at `now`, lay the window out.
  void frame(Context& ctx, std::chrono::system_clock::time_point now);
  // The frame's Style: this UI's shaper and a copy of the current palette. It is the only way
  // colours, faces and the shaper reach the drawing code, the body's scrollbar included, so a
  // theme change shows in the frame that makes it with nothing to keep in step.
  Style style() const;

  // ---- state, in this order ----
  gui::Shaper& shaper;
  gui::Window* win;
  State& st;
  Controls controls;
  gui::Decorations decorations;
  gui::List list;
  gui::Hover chartHover;  // the pointer over the equity chart's plot area

  // How long the pointer rests on a server button before its card shows.
  static constexpr std::chrono::milliseconds cardDelay{400};

 private:
  // The server whose card this frame shows, if any; arms the alarm for a pointer not yet rested.
  std::optional<std::size_t> restingServer(std::chrono::steady_clock::time_point now);

  Invalidator* redraw_;
  // Asks for the frame that shows a server card once the pointer has rested; only with a window
  // to redraw.
  std::unique_ptr<gui::Alarm> cardAlarm_;
};

// The program's own window bar: title, minimise, maximise or restore, close.
Dimensions windowBar(Context& ctx, const Style& style, gui::Decorations& decorations);

// The stored picture a background shows: A for 0 "星光少女", B, C, D for 3, 4, 5; none for the
// gradient, the plain background and any other value.
std::optional<pictures::StoredPicture> storedPictureOf(theme::BackgroundChoice background);
// The first picture the background button reaches after `background` (0 → 1 → … → 5 → 0): B after
// A, the gradient and the plain background, C after B, D after C, A after D.
pictures::StoredPicture nextPictureAfter(theme::BackgroundChoice background);

// The whole window's background: the plain bg fill, the bg-to-glow gradient, or a stored picture
// over the fill (its preview until it is decoded). `redrawWindow`, when not null, is asked for a
// new frame once a picture this frame wanted has been decoded or scaled.
void paintBackground(Context& ctx, const theme::themeSpec& palette,
                     theme::BackgroundChoice background, Invalidator* redrawWindow);
// Draws `image` so that it covers the context's area, centred, cut equally at both ends of the
// longer axis. Draws nothing when `image` is null.
void paintCoverImage(const QImage* image, Context& ctx);

}  // namespace korvane::ui
