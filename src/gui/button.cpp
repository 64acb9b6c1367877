#include "gui/button.h"

namespace korvane::gui {

Color feedbackOverlay(const Clickable& clickable) {
  if (clickable.pressed()) return {255, 255, 255, 64};
  if (clickable.hovered()) return {255, 255, 255, 32};
  return {255, 255, 255, 0};
}

Dimensions Button::layout(Context& ctx, Clickable& clickable) const {
  return clickable.layout(ctx, [&](Context& c) {
    Label centred = label;
    centred.alignment = TextAlign::Middle;
    auto macro = c.ops->record();
    // The label is centred across the width the button is given, and vertically as a block.
    const Dimensions d = inset(c, [&](Context& inner) {
      Context line = inner;
      line.constraints.min.y = 0;
      auto text = inner.ops->record();
      const Dimensions t = centred(line);
      const Call call = text.stop();
      const int height = std::max(t.size.height, inner.constraints.min.y);
      const int top = (height - t.size.height) / 2;
      {
        auto offset = inner.ops->pushOffset({0, top});
        call.add(*inner.ops);
      }
      return Dimensions{{t.size.width, height}, t.baseline + (height - t.size.height - top)};
    });
    const Call content = macro.stop();
    const int radius = c.dp(cornerRadius);
    const Rect area = Rect::of(d.size);
    c.ops->fillRoundedRect(area, radius, background);
    const Color overlay = feedbackOverlay(clickable);
    if (overlay.a > 0) c.ops->fillRoundedRect(area, radius, overlay);
    content.add(*c.ops);
    return d;
  });
}

}  // namespace korvane::gui
