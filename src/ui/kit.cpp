// The widget kit: the two label factories, the profit-and-loss colour and the small blocks every
// card is built from. None of them keeps anything between frames; colours come from the frame's
// Style, so a theme switch shows in the next frame.
#include "ui/kit.h"

#include <utility>

#include "ui/view.h"

namespace korvane::ui {

namespace {

gui::Label makeLabel(const Style& style, std::string text, Sp size, Color color,
                     gui::Typeface face) {
  return gui::Label{
      .text = std::move(text),
      .size = size,
      .color = color,
      .face = face,
      .weight = gui::FontWeight::Normal,
      .alignment = gui::TextAlign::Start,
      .maxLines = 1,
      .shaper = style.shaper,
  };
}

}  // namespace

bool compact(const Context& ctx) { return ctx.constraints.max.x < ctx.dp(1040); }

gui::Label lbl(const Style& style, std::string text, Sp size, Color color) {
  return makeLabel(style, std::move(text), size, color, gui::Typeface::Proportional);
}

gui::Label mono(const Style& style, std::string text, Sp size, Color color) {
  return makeLabel(style, std::move(text), size, color, gui::Typeface::Monospace);
}

// The rule lives in the view model (pnlTone); this is its colour in one palette.
Color pnlColor(const theme::themeSpec& palette, double x) { return toneColor(palette, pnlTone(x)); }

Dimensions card(Context& ctx, const Style& style, Color fill, gui::WidgetRef content,
                CardPlace place) {
  const gui::Layer layer = place == CardPlace::OnBackground ? gui::Layer::Backdrop : gui::Layer::Content;
  Context full = ctx;
  full.constraints.min.x = full.constraints.max.x;
  return gui::paintBehind(
      full, [&](Context& c) { return gui::Inset::uniform(14).layout(c, content); },
      [&](Context& c, gui::Size size) {
        c.ops->fillRoundedRect(gui::Rect::of(size), c.dp(8), style.palette.border, layer);
        // The fill goes over the border colour rather than into a hole, so a translucent fill
        // shows blended over the border colour and the ring is whatever the fill leaves uncovered.
        const int b = c.dp(1);
        if (2 * b < size.width && 2 * b < size.height) {
          c.ops->fillRoundedRect(gui::Rect{{b, b}, {size.width - b, size.height - b}}, c.dp(7),
                                 fill, layer);
        }
      });
}

Dimensions chip(Context& ctx, const Style& style, std::string text, Color color) {
  gui::Label label = lbl(style, std::move(text), 11, color);
  label.weight = gui::FontWeight::Medium;
  return gui::paintBehind(
      ctx, [&](Context& c) { return gui::Inset{.top = 2, .bottom = 2, .left = 8, .right = 8}(c, label); },
      [&](Context& c, gui::Size size) {
        const gui::Rect area = gui::Rect::of(size);
        const int radius = size.height / 2;
        auto clip = c.ops->pushClip(area, radius);
        // The clip alone would give the pill its shape, but clip edges are not anti-aliased;
        // filling the same rounded shape keeps the curve smooth.
        c.ops->fillRoundedRect(area, radius, color.withAlpha(48));
        return clip;
      });
}

Dimensions divider(Context& ctx, const Style& style) {
  const int w = ctx.constraints.max.x;
  const int t = ctx.dp(1);
  ctx.ops->fillRect(gui::Rect::of(gui::Size{w, t}), style.palette.line);
  return {ctx.constraints.constrain({w, t}), 0};
}

Dimensions insetDivider(Context& ctx, const Style& style) {
  return gui::Inset{.top = 8, .bottom = 5}(ctx, [&](Context& c) { return divider(c, style); });
}

Dimensions sectionHeader(Context& ctx, const Style& style, std::string title) {
  gui::Label label = lbl(style, std::move(title), 14, style.palette.text);
  label.weight = gui::FontWeight::Medium;
  const auto mark = [&](Context& c) {
    const gui::Size size = c.constraints.constrain({c.dp(4), c.dp(14)});
    c.ops->fillRoundedRect(gui::Rect::of(size), c.dp(2), style.palette.accent);
    return Dimensions{size, 0};
  };
  return gui::Inset{.top = 2, .bottom = 8}(ctx, [&](Context& c) {
    return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
        c, gui::rigid(mark), gui::rigid(gui::Spacer{.width = 8}), gui::rigid(label));
  });
}

KvRow kvRow(const Style& style, std::string key, std::string value, Color color) {
  return KvRow{&style, std::move(key), std::move(value), color};
}

Dimensions KvRow::operator()(Context& ctx) const {
  const gui::Label keyLabel = lbl(*style, key, 12, style->palette.muted);
  const gui::Label valueLabel = mono(*style, value, 12, color);
  return gui::Inset{.top = 3, .bottom = 3}(ctx, [&](Context& c) {
    return gui::fullWidth(c, [&](Context& row) {
      // Rigid children are laid out in order against what is left, so the key is measured
      // with the whole width and the value is the one cut when both do not fit.
      return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
          .layout(row, gui::rigid(keyLabel), gui::rigid(valueLabel));
    });
  });
}

}  // namespace korvane::ui
