#pragma once
// Which part of a window without system decorations a point on the screen is on: the question
// a window system asks before it decides what a press there does (Windows' WM_NCHITTEST). The
// whole window is client area; the program's window bar supplies the caption and the caption
// buttons, and a thin band along the edges resizes.
//   1. A point outside the window is on no part.
//   2. Unless the window is maximised, the outermost `resizeBorder` dp along each edge resize
//      the window; where two bands meet, the corner resizes both ways. A maximised window has
//      no border: its edges lie on the screen's and a press there reaches the bar or the content.
//   3. Then the bar's buttons, then its caption (the title area); everything else is client.
// Pure (no window system, no toolkit), so it is tested the same way on every platform.
#include <cstdint>
#include <optional>

#include "gui/geometry.h"

namespace korvane::gui {

enum class WindowPart : std::uint8_t {
  Nowhere,
  Client,
  Caption,
  MinimizeButton,
  MaximizeButton,
  CloseButton,
  Left,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// The window bar's areas in the last drawn frame, in window coordinates (device pixels); an
// area the frame did not draw is absent.
struct WindowBarAreas {
  std::optional<Rect> caption, minimize, maximize, close;
};

constexpr Dp resizeBorder = 6;

// `window`: where the window's (client) area is on the screen; `point`: the pointer on the
// screen; both in device pixels. `pxPerDp` scales the resize border.
WindowPart windowPartAt(Rect window, Point point, float pxPerDp, const WindowBarAreas& bar,
                        bool maximized);

}  // namespace korvane::gui
