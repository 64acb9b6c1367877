#pragma once
// A button: a Clickable over a rounded background with a centred label.
//   1. Record the label laid out inside the inset, with the minimum size kept (so a button given
//      a fixed width centres its label in it).
//   2. Fill the rounded background at the measured size; over it, the feedback overlay while
//      the pointer hovers or presses.
//   3. Add the label; cover the whole with the clickable's hit area.
#include "gui/input.h"
#include "gui/text.h"

namespace korvane::gui {

struct Button {
  Color background;
  Dp cornerRadius = 4;
  Inset inset{10, 10, 12, 12};
  Label label;  // its alignment is set to middle

  Dimensions layout(Context& ctx, Clickable& clickable) const;
};

// The overlay a control shows over its `surface` while hovered or pressed (transparent
// otherwise): black on light surfaces, white on dark ones, so the change shows on either; twice
// as strong while pressed as while hovered.
Color feedbackOverlay(const Clickable& clickable, Color surface);

}  // namespace korvane::gui
