// The widget kit: the two label factories, the profit-and-loss colour and the small blocks every
// card is built from. None of them keeps anything between frames; colours are read from the
// current palette while drawing, so a theme switch shows in the next frame.
#include <utility>

#include "theme/theme.h"
#include "ui/ui.h"

namespace korvane::ui {

namespace {

gui::Label makeLabel(const gui::Theme& th, std::string text, Sp size, Color color,
                     gui::Typeface face) {
  return gui::Label{
      .text = std::move(text),
      .size = size,
      .color = color,
      .face = face,
      .weight = gui::FontWeight::Normal,
      .alignment = gui::TextAlign::Start,
      .maxLines = 1,
      .shaper = th.shaper.get(),
  };
}

}  // namespace

gui::Label UI::lbl(std::string text, Sp size, Color color) const {
  return makeLabel(th, std::move(text), size, color, th.face);
}

gui::Label UI::mono(std::string text, Sp size, Color color) const {
  return makeLabel(th, std::move(text), size, color, gui::Typeface::Monospace);
}

Color pnlColor(double x) {
  const theme::themeSpec& palette = theme::currentPalette();
  return x < 0 ? palette.red : palette.green;
}

Dimensions card(Context& ctx, Color fill, gui::WidgetRef content) {
  Context full = ctx;
  full.constraints.min.x = full.constraints.max.x;

  auto macro = ctx.ops->record();
  const Dimensions d = gui::Inset::uniform(14).layout(full, content);
  const gui::Call body = macro.stop();

  const int w = d.size.width, h = d.size.height;
  ctx.ops->fillRoundedRect(gui::Rect::of(d.size), ctx.dp(8), theme::currentPalette().border);
  // The fill goes over the border colour rather than into a hole, so a translucent fill shows
  // blended over the border colour and the ring is whatever the fill leaves uncovered.
  const int b = ctx.dp(1);
  if (2 * b < w && 2 * b < h) {
    ctx.ops->fillRoundedRect(gui::Rect{{b, b}, {w - b, h - b}}, ctx.dp(7), fill);
  }
  body.add(*ctx.ops);
  return d;
}

Dimensions UI::chip(Context& ctx, std::string text, Color color) const {
  gui::Label label = lbl(std::move(text), 11, color);
  label.weight = gui::FontWeight::Medium;

  auto macro = ctx.ops->record();
  const Dimensions d = gui::Inset{.top = 2, .bottom = 2, .left = 8, .right = 8}(ctx, label);
  const gui::Call content = macro.stop();

  const gui::Rect area = gui::Rect::of(d.size);
  const int radius = d.size.height / 2;
  auto clip = ctx.ops->pushClip(area, radius);
  // The clip alone would give the pill its shape, but clip edges are not anti-aliased; filling
  // the same rounded shape keeps the curve smooth.
  ctx.ops->fillRoundedRect(area, radius, color.withAlpha(48));
  content.add(*ctx.ops);
  clip.pop();
  return d;
}

Dimensions divider(Context& ctx) {
  const int w = ctx.constraints.max.x;
  const int t = ctx.dp(1);
  ctx.ops->fillRect(gui::Rect::of(gui::Size{w, t}), theme::currentPalette().line);
  return {ctx.constraints.constrain({w, t}), 0};
}

Dimensions insetDivider(Context& ctx) {
  return gui::Inset{.top = 8, .bottom = 5}(ctx, [](Context& c) { return divider(c); });
}

Dimensions UI::sectionHeader(Context& ctx, std::string title) const {
  gui::Label label = lbl(std::move(title), 14, theme::currentPalette().text);
  label.weight = gui::FontWeight::Medium;
  const auto mark = [](Context& c) {
    const gui::Size size = c.constraints.constrain({c.dp(4), c.dp(14)});
    c.ops->fillRoundedRect(gui::Rect::of(size), c.dp(2), theme::currentPalette().accent);
    return Dimensions{size, 0};
  };
  return gui::Inset{.top = 2, .bottom = 8}(ctx, [&](Context& c) {
    return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
        c, gui::rigid(mark), gui::rigid(gui::Spacer{.width = 8}), gui::rigid(label));
  });
}

KvRow UI::kvRow(std::string key, std::string value, Color color) const {
  return KvRow{this, std::move(key), std::move(value), color};
}

Dimensions KvRow::operator()(Context& ctx) const {
  const gui::Label keyLabel = ui->lbl(key, 12, theme::currentPalette().muted);
  const gui::Label valueLabel = ui->mono(value, 12, color);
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
