#pragma once
// The widget kit: what every card is drawn with.
//
// `Style` is built once per frame by the frame driver and handed down to every card: the text
// shaper and a copy of the palette that was current when the frame began. Cards read colours from
// it and nowhere else, so one frame is drawn in one set of colours, and a card can be laid out in
// a test with any palette. (The frame's time goes into the view model, ui/view.h, not here.)
#include <string>

#include "common/color.h"
#include "gui/layout.h"
#include "gui/text.h"
#include "theme/theme.h"

namespace korvane::ui {

using gui::Context;
using gui::Dimensions;
using gui::Dp;
using gui::Sp;

struct Style {
  gui::Shaper* shaper = nullptr;
  theme::themeSpec palette;
};

// True when the maximum width is below 1040 dp (in whole pixels); exactly 1040 dp is not. The
// top bar and the engine pair both switch to their narrow forms by it.
bool compact(const Context& ctx);

// One line of the proportional (`lbl`) or the monospaced (`mono`) face, normal weight, aligned to
// the start.
gui::Label lbl(const Style& style, std::string text, Sp size, Color color);
gui::Label mono(const Style& style, std::string text, Sp size, Color color);

// `red` for a loss, `green` for a gain or nothing.
Color pnlColor(const theme::themeSpec& palette, double x);

// Where a card lies: straight on the window's background (its surface then belongs to the
// frame's backdrop, see gui::Layer), or floating over other content (a hover card).
enum class CardPlace { OnBackground, Floating };

// A rounded, bordered block as wide as the context allows, around `content` inset by 14 dp.
Dimensions card(Context& ctx, const Style& style, Color fill, gui::WidgetRef content,
                CardPlace place = CardPlace::OnBackground);
// A pill of `text` in `color` over the same colour at alpha 48.
Dimensions chip(Context& ctx, const Style& style, std::string text, Color color);
// A 1 dp rule in `line` across the whole width; insetDivider adds 8 dp above and 5 dp below.
Dimensions divider(Context& ctx, const Style& style);
Dimensions insetDivider(Context& ctx, const Style& style);
// An accent mark and a title, above a card.
Dimensions sectionHeader(Context& ctx, const Style& style, std::string title);

// A key on the left and a value on the right, one line each, across the whole width.
struct KvRow {
  const Style* style;
  std::string key;
  std::string value;
  Color color;
  Dimensions operator()(Context& ctx) const;
};
KvRow kvRow(const Style& style, std::string key, std::string value, Color color);

}  // namespace korvane::ui
