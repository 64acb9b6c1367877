/*
 * Draws the window bar and turns clicks on it into requested window actions. The four clickables
 * are the link between the two halves: layout() records their hit areas and colours the buttons by
 * their hover and press state, input reaches them between frames, and actions() drains the clicks
 * they have queued. Neither half changes the maximized flag; both only read it, to pick the icon
 * and to choose between maximise and restore, so it must be current before either runs.
 */
#include "gui/decorations.h"

#include "gui/button.h"

namespace korvane::gui {

WindowActions Decorations::actions() {
  WindowActions a;
  a.minimize = minimize_.clicked();
  a.close = close_.clicked();
  // The button and a double click on the title feed one flag, so both arriving in the same frame
  // still ask for a single change. The loop empties the title's queue, and single clicks there are
  // dropped.
  bool toggle = maximize_.clicked();
  while (auto click = title_.nextClick())
    if (click->count == 2) toggle = true;
  if (toggle) {
    if (maximized) a.restore = true;
    else a.maximize = true;
  }
  return a;
}

namespace {

enum class Icon { Minimize, Maximize, Restore, Close };

// Icons are 10 dp squares of 1 dp strokes, centred in the button.
void drawIcon(Context& ctx, Icon icon, Size box, Color color) {
  const float s = static_cast<float>(ctx.dp(10));
  const float x = static_cast<float>((box.width - ctx.dp(10)) / 2);
  const float y = static_cast<float>((box.height - ctx.dp(10)) / 2);
  const float w = std::max(1.0f, static_cast<float>(ctx.dp(1)));
  // For a 1-pixel stroke h is 0.5: a line at y = 12.5 covers pixel row 12 exactly, while one at y
  // = 12 would smear over two rows.
  const float h = w / 2;  // strokes centred on pixel centres stay crisp
  PathBuilder p = ctx.ops->beginPath();
  switch (icon) {
    case Icon::Minimize:
      p.moveTo({x, y + s / 2 + h}).lineTo({x + s, y + s / 2 + h});
      break;
    case Icon::Maximize:
      p.moveTo({x + h, y + h}).lineTo({x + s - h, y + h}).lineTo({x + s - h, y + s - h})
          .lineTo({x + h, y + s - h}).close();
      break;
    case Icon::Restore: {
      // The offset between the two overlapping windows: with s = 10 it is 2, so the front square
      // spans 8 by 8 at the lower left.
      const float d = s / 5;
      p.moveTo({x + h, y + d + h}).lineTo({x + s - d - h, y + d + h})
          .lineTo({x + s - d - h, y + s - h}).lineTo({x + h, y + s - h}).close();
      // The rear window is an open path showing only the edges that stick out above and to the
      // right of the front one.
      p.moveTo({x + d + h, y + d}).lineTo({x + d + h, y + h}).lineTo({x + s - h, y + h})
          .lineTo({x + s - h, y + s - d - h}).lineTo({x + s - d, y + s - d - h});
      break;
    }
    case Icon::Close:
      p.moveTo({x, y}).lineTo({x + s, y + s}).moveTo({x + s, y}).lineTo({x, y + s});
      break;
  }
  ctx.ops->strokePath(p.end(), w, color);
}

}  // namespace

Dimensions Decorations::layout(Context& ctx, const DecorationsStyle& style) {
  const int height = ctx.dp(style.height);
  const int width = ctx.constraints.max.x;
  const Size bar = ctx.constraints.constrain({width, height});
  // Straight on the window's background, under the bar's own buttons and title only.
  ctx.ops->fillRect(Rect::of(bar), style.background, Layer::Backdrop);

  Context row = ctx.with(Constraints::exact(bar));
  // The closure outlives this call, so icon, kind and danger are copied into it; the clickable and
  // the style are held by reference and must last until the row is laid out.
  auto button = [&](Clickable& clickable, Icon icon, HitKind kind, bool danger) {
    return rigid([&clickable, icon, kind, danger, &style](Context& c) {
      const Size box{c.dp(style.buttonWidth), c.constraints.max.y};
      return clickable.layout(c, [&](Context& inner) {
        Color overlay = feedbackOverlay(clickable, style.background);
        Color iconColor = style.iconColor;
        // The close button swaps the translucent overlay for opaque red, darker while pressed, and
        // whitens its icon to stay readable on it.
        if (danger && (clickable.hovered() || clickable.pressed())) {
          overlay = clickable.pressed() ? Color{150, 8, 22, 255} : Color{232, 17, 35, 255};
          iconColor = {255, 255, 255, 255};
        }
        if (overlay.a > 0) inner.ops->fillRect(Rect::of(box), overlay);
        drawIcon(inner, icon, box, iconColor);
        return Dimensions{inner.constraints.constrain(box), 0};
      }, kind);
    });
  };
  Flex{.alignment = Alignment::Middle}.layout(
      row,
      flexed(1,
             [&](Context& c) {
               return title_.layout(
                   c,
                   [&](Context& inner) {
                     Label title{.text = style.title,
                                 .size = style.titleSize,
                                 .color = style.titleColor,
                                 .shaper = style.shaper};
                     // The whole flexed area is the title area, not just the text, which
                     // is centred in it vertically.
                     Context area = inner.with(Constraints::exact(
                         {inner.constraints.max.x, inner.constraints.max.y}));
                     return Align{.horizontal = Place::Start, .vertical = Place::Middle}(
                         area, [&](Context& line) {
                           return Inset{.left = 12, .right = 8}(line, title);
                         });
                   },
                   HitKind::WindowMove, Cursor::Default);
             }),
      button(minimize_, Icon::Minimize, HitKind::WindowMinimize, false),
      button(maximize_, maximized ? Icon::Restore : Icon::Maximize, HitKind::WindowMaximize, false),
      button(close_, Icon::Close, HitKind::WindowClose, true));
  return {bar, 0};
}

}  // namespace korvane::gui
