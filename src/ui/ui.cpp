#include "ui/ui.h"

namespace korvane::ui {

// The body's list needs no axis: gui::List only scrolls vertically.
UI::UI(gui::Shaper& textShaper, gui::Window* window, Invalidator* redraw, State& state)
    : shaper(textShaper), win(window), st(state), redraw_(redraw) {
  if (redraw_ != nullptr) cardAlarm_ = std::make_unique<gui::Alarm>([this] { redraw_->invalidate(); });
}

UI::~UI() = default;

}  // namespace korvane::ui
