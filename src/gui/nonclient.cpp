/*
 * Hit-tests one screen point in a fixed order: window bounds, resize bands, bar buttons, caption,
 * then client as the fallback. The first match wins, so the order of the tests settles overlaps,
 * and nothing is kept between calls.
 */
#include "gui/nonclient.h"

#include <algorithm>
#include <cmath>

namespace korvane::gui {

WindowPart windowPartAt(Rect window, Point point, float pxPerDp, const WindowBarAreas& bar,
                        bool maximized) {
  const PointF at{static_cast<float>(point.x), static_cast<float>(point.y)};
  if (!window.contains(at)) return WindowPart::Nowhere;
  const PointF local{static_cast<float>(point.x - window.min.x),
                     static_cast<float>(point.y - window.min.y)};
  if (!maximized) {
    // At least one pixel, so a tiny scale still leaves a border to grab.
    const int border = std::max(1, static_cast<int>(std::lround(resizeBorder * pxPerDp)));
    // At 1.5 px per dp the border is 9 px, so in an 800 px wide window the left band is x 0 to 8
    // and the right band starts at 791.
    const bool left = local.x < static_cast<float>(border);
    const bool right = local.x >= static_cast<float>(window.width() - border);
    const bool top = local.y < static_cast<float>(border);
    const bool bottom = local.y >= static_cast<float>(window.height() - border);
    // Corners go before single edges, since a corner point also satisfies both edge tests.
    if (top && left) return WindowPart::TopLeft;
    if (top && right) return WindowPart::TopRight;
    if (bottom && left) return WindowPart::BottomLeft;
    if (bottom && right) return WindowPart::BottomRight;
    if (left) return WindowPart::Left;
    if (right) return WindowPart::Right;
    if (top) return WindowPart::Top;
    if (bottom) return WindowPart::Bottom;
  }
  // An absent area matches nothing.
  auto in = [&](const std::optional<Rect>& area) { return area && area->contains(local); };
  if (in(bar.minimize)) return WindowPart::MinimizeButton;
  if (in(bar.maximize)) return WindowPart::MaximizeButton;
  if (in(bar.close)) return WindowPart::CloseButton;
  if (in(bar.caption)) return WindowPart::Caption;
  return WindowPart::Client;
}

}  // namespace korvane::gui
