#include "gui/button.h"

#include <cstdint>

namespace korvane::gui {

Color feedbackOverlay(const Clickable& clickable, Color surface) {
  // Rec. 709 luma of the surface's own colour: its alpha only thins it over a background that
  // is, in every palette, about as light or dark as the surface itself.
  const float luma = (0.2126F * surface.r + 0.7152F * surface.g + 0.0722F * surface.b) / 255;
  const bool light = luma >= 0.55F;
  // White shows less than black does for the same alpha, so lightening takes more of it.
  const std::uint8_t hover = light ? 22 : 44;
  const std::uint8_t alpha = clickable.pressed() ? 2 * hover : clickable.hovered() ? hover : 0;
  return light ? Color{0, 0, 0, alpha} : Color{255, 255, 255, alpha};
}

Dimensions Button::layout(Context& ctx, Clickable& clickable) const {
  return clickable.layout(ctx, [&](Context& c) {
    Label centred = label;
    centred.alignment = TextAlign::Middle;
    // The label is centred across the width the button is given (by its own alignment, so it
    // keeps the minimum width), and vertically as a block.
    const auto content = [&](Context& area) {
      return inset(area, [&](Context& inner) {
        return Align{.horizontal = Place::Keep, .vertical = Place::Middle}(inner, centred);
      });
    };
    return paintBehind(c, content, [&](Context& area, Size size) {
      const int radius = area.dp(cornerRadius);
      area.ops->fillRoundedRect(Rect::of(size), radius, background);
      const Color overlay = feedbackOverlay(clickable, background);
      if (overlay.a > 0) area.ops->fillRoundedRect(Rect::of(size), radius, overlay);
    });
  });
}

}  // namespace korvane::gui
