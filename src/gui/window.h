#pragma once
// The window: a frameless top-level window that turns Qt's events into the program's event
// stream and draws the op lists it is handed.
//
// How the program's event loop runs on it. Qt wants the GUI on the process's main thread, so the
// main thread runs Qt's event loop (QGuiApplication::exec) and the window calls the program's
// handler there, one event at a time, in the order they happen:
//   - FrameEvent: lay out a frame. The handler builds a Context with frameContext(ops, event)
//     (which empties the reused op list), lays out, and calls submit(ops) before it returns.
//   - ConfigEvent: the window's mode changed (maximised or not).
//   - DestroyEvent: the window is gone; it is the last event. It carries an error when the
//     window ended because of one.
//   - WakeEvent: invalidate() was called. It comes whether or not a frame follows: a minimised
//     or hidden window draws nothing, yet the program may still want to look at its state.
// The handler is the body of the program's `loop`: state that loop would keep in locals lives in
// the object that owns the handler. Everything else in the program (fetches, timers) runs on its
// own threads and only ever calls invalidate().
//
// Frames are drawn only when needed: after invalidate(), on input, on resize and when the window
// system asks (exposure). Nothing is drawn while nothing changes, so an idle window costs no CPU.
//
// Input reaches the controls of the last drawn frame at once, through the Router (see input.h);
// a frame event also lists the raw input since the previous frame. Key presses go to the next
// frame only, in the order they were made.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <QIcon>

#include "gui/decorations.h"
#include "gui/input.h"

class QWindow;

namespace korvane::gui {

struct WindowOptions {
  std::string title;
  Dp width = 800, height = 600;        // initial size, in the ordinary windowed mode
  Dp minWidth = 0, minHeight = 0;
  QIcon icon;
};

struct FrameEvent {
  Size size;           // device pixels
  float pxPerDp = 1;   // the screen's device pixel ratio
  std::span<const KeyPress> keys;
};

struct ConfigEvent {
  bool maximized = false;
};

struct DestroyEvent {
  std::optional<std::string> error;
};

struct WakeEvent {};

using WindowEvent = std::variant<FrameEvent, ConfigEvent, DestroyEvent, WakeEvent>;

// The layout context for a frame: empties `ops` and gives the window's size as exact
// constraints.
Context frameContext(Ops& ops, const FrameEvent& event);

class Window {
 public:
  using Handler = std::function<void(Window&, const WindowEvent&)>;

  // Creates and shows the window. Needs a QGuiApplication, on its thread.
  Window(const WindowOptions& options, Handler handler);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Asks for a frame, and delivers a WakeEvent first. Safe from any thread, never blocks;
  // requests made before the window's thread gets to them are coalesced into one.
  void invalidate();
  // The same request as a callable that stays safe to call after the window is gone (it then
  // does nothing): hand this to background threads.
  std::function<void()> invalidator() const;

  // Draws `ops` as this frame; only during a FrameEvent.
  void submit(const Ops& ops);

  // Performs what the window bar asked for.
  void perform(const WindowActions& actions);

  bool maximized() const;
  QWindow* qwindow();

 private:
  class Native;
  std::unique_ptr<Native> native_;
};

}  // namespace korvane::gui
