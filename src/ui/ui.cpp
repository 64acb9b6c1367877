#include "ui/ui.h"

namespace korvane::ui {

// The body's list needs no axis: gui::List only scrolls vertically.
UI::UI(gui::Theme& theme, gui::Window* window, Invalidator* redraw, State& state)
    : th(theme), win(window), st(state), redraw_(redraw) {}

}  // namespace korvane::ui
