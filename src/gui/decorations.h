#pragma once
// Window decorations: the program's own window bar for a window without system decorations.
//   1. The bar spans the full width given, `height` tall, filled with the background colour.
//   2. From the left: the title area (the title, inset 12 dp, then all free space), then the
//      minimise, maximise-or-restore and close buttons, 46 dp wide each, their icons drawn in
//      the icon colour; hover and press show a light overlay (close turns red on hover).
//   3. Pressing the title area and dragging moves the window (the window does the moving); a
//      double click there maximises or restores.
// The title area and the buttons mark their hit areas with the window bar's own kinds
// (WindowMove, WindowMinimize, WindowMaximize, WindowClose), so the window can tell the window
// system where its caption and caption buttons are. The buttons' clicks become requested
// actions, collected once per frame with actions(); the program hands them to Window::perform.
// The maximise button shows the restore form while `maximized` is set; the event loop keeps that
// flag current from configuration events.
#include <string>

#include "gui/input.h"
#include "gui/text.h"

namespace korvane::gui {

struct WindowActions {
  bool minimize = false;
  bool maximize = false;
  bool restore = false;
  bool close = false;
  bool any() const { return minimize || maximize || restore || close; }
  friend constexpr bool operator==(WindowActions, WindowActions) = default;
};

struct DecorationsStyle {
  std::string title;
  Color background;
  Color iconColor;
  Color titleColor;
  Shaper* shaper = nullptr;
  Sp titleSize = 13;
  Dp height = 32;
  Dp buttonWidth = 46;
};

class Decorations {
 public:
  bool maximized = false;

  // The actions requested since the last call.
  WindowActions actions();
  Dimensions layout(Context& ctx, const DecorationsStyle& style);

  // The controls, for tests and for programs that drive them.
  Clickable& titleArea() { return title_; }
  Clickable& minimizeButton() { return minimize_; }
  Clickable& maximizeButton() { return maximize_; }
  Clickable& closeButton() { return close_; }

 private:
  Clickable title_, minimize_, maximize_, close_;
};

}  // namespace korvane::gui
