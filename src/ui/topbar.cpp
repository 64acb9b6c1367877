/*
 * Lays out the top bar and the server hover card for one frame, from values the caller has already
 * worked out. topBar picks the form by width: one flex row when wide, titleRow stacked over
 * controlRow when narrow. The wide form and the two rows each make a Pieces, which binds style,
 * clickables and data to the free functions, so both forms share widgets and differ in
 * arrangement. serverControls goes down to serverButton, which lays out its button and then paints
 * healthBadge over it. Press state stays with the caller, in Controls.
 */
#include "ui/topbar.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "gui/button.h"
#include "ui/cards.h"

namespace korvane::ui {

namespace {

// Unlike lbl and mono, takes the face and weight as arguments and leaves the alignment at
// gui::Label's default.
gui::Label buttonLabel(const Style& style, std::string text, Sp size, Color color,
                       gui::Typeface face, gui::FontWeight weight) {
  return gui::Label{.text = std::move(text),
                    .size = size,
                    .color = color,
                    .face = face,
                    .weight = weight,
                    .maxLines = 1,
                    .shaper = style.shaper};
}

}  // namespace

Dimensions title(Context& ctx, const Style& style) {
  gui::Label label = lbl(style, "瞭望舱", 17, style.palette.text);
  label.weight = gui::FontWeight::Bold;
  return label(ctx);
}

// Comes back aligned to the start, as lbl makes it; Pieces::status turns its copy to the end.
gui::Label statusLabel(const Style& style, const TopBarView& view) {
  return lbl(style, view.status, 12, toneColor(style.palette, view.statusTone));
}

// Coordinates count from the origin of `ctx`, so it has to be the context the area was laid out
// in. At 2 px per dp and a width of 200 px the centre is (188, 12), the ring's radius 9 px and the
// dot's 6 px, which leaves 3 px between ring and edge.
void healthBadge(Context& ctx, gui::Size size, Color color, Color surface) {
  const float cx = static_cast<float>(size.width - ctx.dp(6));
  const float cy = static_cast<float>(ctx.dp(6));
  // A circle as four cubic arcs (the usual 0.5523 handle length), anti-aliased by the painter.
  const auto circle = [&](float r) {
    constexpr float k = 0.5523F;
    auto path = ctx.ops->beginPath();
    // Starts at the rightmost point and passes through (cx, cy + r), (cx - r, cy) and (cx, cy - r)
    // back to the start, so close() has no gap to bridge.
    path.moveTo({cx + r, cy})
        .cubicTo({cx + r, cy + k * r}, {cx + k * r, cy + r}, {cx, cy + r})
        .cubicTo({cx - k * r, cy + r}, {cx - r, cy + k * r}, {cx - r, cy})
        .cubicTo({cx - r, cy - k * r}, {cx - k * r, cy - r}, {cx, cy - r})
        .cubicTo({cx + k * r, cy - r}, {cx + r, cy - k * r}, {cx + r, cy})
        .close();
    return path.end();
  };
  // The ring is a full disc with the dot painted over it, so the order matters: reversed, the disc
  // would hide the dot. The radii skip the whole-pixel rounding of dp(): at 1.25 px per dp they
  // are 5.625 and 3.75 px.
  ctx.ops->fillPath(circle(4.5F * ctx.pxPerDp), surface.withAlpha(255));
  ctx.ops->fillPath(circle(3.0F * ctx.pxPerDp), color);
}

Dimensions serverButton(Context& ctx, const Style& style, gui::Clickable& clickable,
                        std::string_view label, bool isSelected, const ServerHealth* health) {
  const theme::themeSpec& palette = style.palette;
  // Chosen once for both the button's background and the badge's ring, so the ring follows the
  // selection too.
  const Color surface = isSelected ? theme::accentSurface(palette) : palette.card;
  const gui::Button button{
      .background = surface,
      .cornerRadius = 8,
      .inset = {.top = 6, .bottom = 6, .left = 12, .right = 12},
      .label = buttonLabel(style, std::string(label), 13,
                           isSelected ? palette.buttonText : palette.muted,
                           gui::Typeface::Monospace,
                           isSelected ? gui::FontWeight::Bold : gui::FontWeight::Normal),
  };
  // The button goes first: the badge needs its size and must be painted on top of it.
  const Dimensions d = button.layout(ctx, clickable);
  // No badge without health data or while `worst` is empty, so a server with no stored outcome
  // looks different from one whose outcome is known.
  if (health != nullptr && health->worst) {
    healthBadge(ctx, d.size, alertColor(palette, *health->worst), surface);
  }
  return d;
}

Dimensions serverControls(Context& ctx, const Style& style,
                          std::array<gui::Clickable, 3>& clickables,
                          const std::array<std::string_view, 3>& labels, std::int64_t selected,
                          const std::array<ServerHealth, 3>* health) {
  // The count comes from the type, so it is a compile-time constant; the reference has to be
  // stripped first because std::tuple_size is not defined for reference types.
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(labels)>>;
  // One index picks both the label and the clickable, so the two arrays must stay the same length.
  static_assert(count == std::tuple_size_v<std::remove_cvref_t<decltype(clickables)>>);
  // A button per server, 6 dp apart.
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::each(
               count,
               [&](Context& c, std::size_t i) {
                 // Compared as signed numbers, so a `selected` of -1, or of 3 and above,
                 // highlights no button.
                 return serverButton(c, style, clickables[i], labels[i],
                                     static_cast<std::int64_t>(i) == selected,
                                     health != nullptr ? &(*health)[i] : nullptr);
               },
               gui::Spacer{.width = 6}));
}

// Fetching changes the caption alone. If the two captions differ in width, the flexed status
// beside the button takes up the difference.
Dimensions refreshButton(Context& ctx, const Style& style, gui::Clickable& clickable,
                         bool fetching) {
  const gui::Button button{
      .background = theme::accentSurface(style.palette),
      .cornerRadius = 8,
      .inset = {.top = 6, .bottom = 6, .left = 14, .right = 14},
      .label = buttonLabel(style, std::string(fetching ? refreshingText : "立即刷新"), 13,
                           style.palette.buttonText, gui::Typeface::Proportional,
                           gui::FontWeight::Medium),
  };
  return button.layout(ctx, clickable);
}

Dimensions appearanceButton(Context& ctx, const Style& style, gui::Clickable& button,
                            std::string text) {
  // `look` is the description built for this frame; `button` is the clickable that outlives it.
  const gui::Button look{
      .background = style.palette.card,
      .cornerRadius = 8,
      .inset = {.top = 6, .bottom = 6, .left = 10, .right = 10},
      .label = buttonLabel(style, std::move(text), 12, style.palette.accent,
                           gui::Typeface::Proportional, gui::FontWeight::Medium),
  };
  return look.layout(ctx, button);
}

Dimensions serverCard(Context& ctx, const Style& style, std::string_view label,
                      std::string_view url, const ServerHealth& health) {
  const theme::themeSpec& palette = style.palette;
  // Works on a copy, so the caller's constraints stay as they were.
  Context own = ctx;
  // Equal minimum and maximum fix the width; card's 14 dp inset on both sides leaves about 252 dp
  // for the content.
  own.constraints.min.x = own.constraints.max.x = ctx.dp(280);
  own.constraints.min.y = 0;
  // Raises a tight height limit but never lowers a generous one: at 1 px per dp, 60 becomes 400
  // and 900 stays 900.
  own.constraints.max.y = std::max(ctx.constraints.max.y, ctx.dp(400));
  gui::Label name = lbl(style, std::string(label), 13, palette.text);
  name.weight = gui::FontWeight::Bold;
  const gui::Label address = mono(style, std::string(url), 11, palette.muted);
  const gui::Label updated = lbl(style, health.updated, 11, palette.muted);
  const gui::Label allWell = lbl(style, "全部正常", 12, palette.green);

  // The chip is rigid and the title flexed, so a long title is held to the width left after the
  // chip and the 8 dp gap, on one line.
  const auto row = [&](Context& c, const OpsAlert& alert) {
    const Color color = alertColor(palette, alert.Severity);
    gui::Label title = lbl(style, alert.Scope + " · " + alert.Title, 12, palette.text);
    return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
        c,
        gui::rigid([&](Context& chipCtx) {
          return chip(chipCtx, style, std::string(Label(alert.Severity)), color);
        }),
        gui::rigid(gui::Spacer{.width = 8}), gui::flexed(1, title));
  };
  const gui::Spacer gap{.height = 6};
  // With a stored outcome: its worst alerts (at most three), or that all is well.
  const bool stored = health.worst.has_value();
  // A view into `health`, not a copy. The count is clamped before first(), which is undefined
  // beyond the span's size: five alerts give three, two give two, none gives an empty span.
  const std::span<const OpsAlert> worst =
      stored ? std::span(health.worstAlerts).first(std::min<std::size_t>(health.worstAlerts.size(), 3))
             : std::span<const OpsAlert>();
  // An opaque surface: the card lies over the body's cards.
  auto content = [&](Context& inner) {
    // Three outcomes: nothing stored ends the card after `updated`; stored without alerts adds
    // `allWell`; stored with alerts adds their rows. Testing `stored` as well keeps an unknown
    // state from being shown as all well.
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        inner, gui::rigid(name), gui::rigid(address), gui::rigid(gap), gui::rigid(updated),
        gui::when(stored, gui::rigid(gap)),
        gui::when(stored && health.worstAlerts.empty(), gui::rigid(allWell)),
        gui::each(worst, row, gap));
  };
  // card paints the fill over a full block of the border colour, so a translucent fill would also
  // be tinted by the border.
  return card(own, style, palette.card.withAlpha(255), content, CardPlace::Floating);
}

namespace {

// The pieces both forms share, made once per top bar.
struct Pieces {
  const Style& style;
  // Constness does not pass through a reference member, so the const methods below can still hand
  // out mutable clickables.
  Controls& controls;
  const TopBarData& data;

  // The qualification is needed: a plain `title` here would name this member.
  Dimensions title(Context& ctx) const { return ui::title(ctx, style); }
  Dimensions subtitle(Context& ctx) const {
    return lbl(style, "BTC 量化站", 12, style.palette.muted)(ctx);
  }
  // The status sits right next to the refresh button, 10 dp from it and from what is left of it.
  Dimensions status(Context& ctx) const {
    gui::Label label = statusLabel(style, data.view);
    label.alignment = gui::TextAlign::End;
    return gui::Inset{.left = 10, .right = 10}(ctx, label);
  }
  Dimensions serverButtons(Context& ctx) const {
    return serverControls(ctx, style, controls.srvBtns, data.view.serverLabels,
                          data.view.selected, &data.view.health);
  }
  Dimensions themeButton(Context& ctx) const {
    return appearanceButton(ctx, style, controls.themeBtn,
                            "主题 " + std::string(theme::Label(data.theme)));
  }
  Dimensions backgroundButton(Context& ctx) const {
    return appearanceButton(ctx, style, controls.backgroundBtn,
                            "背景 " + std::string(theme::Label(data.background)));
  }
  Dimensions refresh(Context& ctx) const {
    return refreshButton(ctx, style, controls.refreshBtn, data.view.fetching);
  }
  // Each piece as a widget of its own.
  template <Dimensions (Pieces::*Piece)(Context&) const>
  auto widget() const {
    // Captures the Pieces by pointer, so the object must outlive the layout call. The callers keep
    // it in a local and lay out before returning.
    return [this](Context& c) { return (this->*Piece)(c); };
  }
};

}  // namespace

// The status is the one flexed child: it takes the width the others leave and so keeps the refresh
// button at the far end.
Dimensions titleRow(Context& ctx, const Style& style, Controls& controls, const TopBarData& data) {
  const Pieces p{style, controls, data};
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::rigid(p.widget<&Pieces::title>()), gui::rigid(gui::Spacer{.width = 8}),
      gui::rigid(p.widget<&Pieces::subtitle>()), gui::flexed(1, p.widget<&Pieces::status>()),
      gui::rigid(p.widget<&Pieces::refresh>()));
}

// With rigid children alone, laid out in order, the background button is the first to run short of
// width.
Dimensions controlRow(Context& ctx, const Style& style, Controls& controls,
                      const TopBarData& data) {
  const Pieces p{style, controls, data};
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::rigid(p.widget<&Pieces::serverButtons>()), gui::rigid(gui::Spacer{.width = 8}),
      gui::rigid(p.widget<&Pieces::themeButton>()), gui::rigid(gui::Spacer{.width = 6}),
      gui::rigid(p.widget<&Pieces::backgroundButton>()));
}

Dimensions topBar(Context& ctx, const Style& style, Controls& controls, const TopBarData& data) {
  // Decided from the bar's own constraints, before either row narrows them.
  if (compact(ctx)) {
    return gui::Flex{.axis = gui::Axis::Vertical,
                     .spacing = gui::Spacing::End,
                     .alignment = gui::Alignment::Start}
        .layout(ctx, gui::rigid([&](Context& c) { return titleRow(c, style, controls, data); }),
                gui::rigid(gui::Spacer{.height = 8}),
                gui::rigid([&](Context& c) { return controlRow(c, style, controls, data); }));
  }
  // Same pieces in one row: the server and appearance buttons now come before the flexed status,
  // which still ends at the refresh button.
  const Pieces p{style, controls, data};
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::rigid(p.widget<&Pieces::title>()), gui::rigid(gui::Spacer{.width = 8}),
      gui::rigid(p.widget<&Pieces::subtitle>()), gui::rigid(gui::Spacer{.width = 18}),
      gui::rigid(p.widget<&Pieces::serverButtons>()), gui::rigid(gui::Spacer{.width = 8}),
      gui::rigid(p.widget<&Pieces::themeButton>()), gui::rigid(gui::Spacer{.width = 6}),
      gui::rigid(p.widget<&Pieces::backgroundButton>()),
      gui::flexed(1, p.widget<&Pieces::status>()), gui::rigid(p.widget<&Pieces::refresh>()));
}

}  // namespace korvane::ui
