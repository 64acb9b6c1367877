#pragma once
// The top bar: title, server buttons, theme and background buttons, status line and refresh
// button, in one row on a wide window and two below 1040 dp. It only lays out the frame's
// TopBarView (ui/view.h); the frame driver applies the clicks before this runs, so every label
// here already shows the click's effect.
#include <array>
#include <cstdint>
#include <string>

#include "gui/input.h"
#include "theme/theme.h"
#include "ui/kit.h"
#include "ui/view.h"

namespace korvane::ui {

// The top bar's clickables. They live in UI, since a press is tracked across frames.
struct Controls {
  std::array<gui::Clickable, 3> srvBtns;  // one per row of `servers`
  gui::Clickable refreshBtn;
  gui::Clickable themeBtn;
  gui::Clickable backgroundBtn;
};

// What the top bar shows: its part of the frame's view and the appearance choices named on two
// buttons.
struct TopBarData {
  const TopBarView& view;
  theme::ThemeChoice theme;
  theme::BackgroundChoice background;
};

Dimensions topBar(Context& ctx, const Style& style, Controls& controls, const TopBarData& data);
Dimensions titleRow(Context& ctx, const Style& style, Controls& controls, const TopBarData& data);
Dimensions controlRow(Context& ctx, const Style& style, Controls& controls,
                      const TopBarData& data);
Dimensions title(Context& ctx, const Style& style);
// One button per label, the one at `selected` highlighted, each with the badge of its health
// when given.
Dimensions serverControls(Context& ctx, const Style& style,
                          std::array<gui::Clickable, 3>& buttons,
                          const std::array<std::string_view, 3>& labels, std::int64_t selected,
                          const std::array<ServerHealth, 3>* health = nullptr);
Dimensions serverButton(Context& ctx, const Style& style, gui::Clickable& button,
                        std::string_view label, bool selected,
                        const ServerHealth* health = nullptr);
// The health badge: a dot 6 dp across in `color`, its centre 6 dp from the top and right edges
// of an area `size` wide, on a ring 1.5 dp wide of `surface` made opaque. Drawn over the button,
// inside its rounded corner, without taking any room.
void healthBadge(Context& ctx, gui::Size size, Color color, Color surface);

// The card shown under a server button the pointer rests on: the server's label and base URL,
// when its last ops outcome was stored, and its worst alerts (or that all is well). Lays out at
// its own width, whatever the constraints.
Dimensions serverCard(Context& ctx, const Style& style, std::string_view label,
                      std::string_view url, const ServerHealth& health);
Dimensions refreshButton(Context& ctx, const Style& style, gui::Clickable& button,
                         bool fetching);
Dimensions appearanceButton(Context& ctx, const Style& style, gui::Clickable& button,
                            std::string text);
gui::Label statusLabel(const Style& style, const TopBarView& view);

}  // namespace korvane::ui
