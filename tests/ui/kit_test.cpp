// The widget kit on the op list: sizes, radii, colours and drawing order of each block, at one
// and at two pixels per dp, and a few pixels where blending is the point.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "gui/painter.h"
#include "shaped.h"
#include "ui_fixture.h"

namespace korvane::ui {
namespace {

using gui::Constraints;
using gui::FontWeight;
using gui::OpKind;
using gui::Point;
using gui::Rect;
using gui::Size;
using gui::testing::drawsInOrder;
using gui::testing::Fixed;
using gui::testing::ofKind;
using gui::testing::OpPattern;
using testing::anyRunIn;
using testing::pixelSizeOf;
using testing::weightOf;

// Each test starts a frame with loose(), lays one block out in the returned context, and then
// reads what the block recorded in frame.ops. The blocks are called directly, without a whole UI
// frame around them, so rectangles are relative to the block's own origin.
struct KitTest : korvane::testing::UiFixture {
  // Starts a frame of the given size and scale, with loose constraints.
  Context& loose(Size max, float pxPerDp = 1) {
    frame.start(max, pxPerDp);
    // With a minimum of zero a block is free to report its own size. Tests that need a forced size
    // or height overwrite these constraints on the returned context, which must happen before the
    // block is called.
    frame.ctx.constraints = Constraints::loose(max);
    return frame.ctx;
  }
  // The op holds only an index into the frame's texts, so `r` must come from the frame recorded
  // last. After another loose() an older op's index no longer belongs to these ops.
  const gui::ShapedText& textOf(const gui::testing::Resolved& r) const {
    return frame.ops.textAt(r.op.index);
  }
  std::vector<gui::testing::Resolved> texts() const { return ofKind(frame.ops, OpKind::Text); }
};

// Paints the whole op list over `background` for a single pixel, so translucent colours come back
// already blended with what lies behind them.
QColor pixelAfterPainting(const gui::Ops& ops, Size size, QColor background, Point at) {
  return gui::testing::paintToImage(ops, size, background).pixelColor(at.x, at.y);
}

TEST_F(KitTest, LabelsCarryTheCallersTextSizeAndColourInOneStartAlignedLine) {
  const Color colour{10, 20, 30, 128};
  const gui::Label proportional = ui::lbl(style(), "余额", 12.5F, colour);
  const gui::Label monospaced = ui::mono(style(), "余额", 12.5F, colour);

  EXPECT_EQ(proportional.text, "余额");
  EXPECT_EQ(proportional.size, 12.5F);
  EXPECT_EQ(proportional.color, colour);
  EXPECT_EQ(proportional.face, gui::Typeface::Proportional);
  EXPECT_EQ(proportional.weight, FontWeight::Normal);
  EXPECT_EQ(proportional.alignment, gui::TextAlign::Start);
  EXPECT_EQ(proportional.maxLines, 1);
  EXPECT_EQ(proportional.shaper, &shaper);

  EXPECT_EQ(monospaced.face, gui::Typeface::Monospace);
  // The two labels are compared field by field, so a failure names the field in which mono()
  // strays from lbl(). Apart from the face they must agree on all of these.
  gui::Label sameButFace = monospaced;
  sameButFace.face = proportional.face;
  EXPECT_EQ(sameButFace.text, proportional.text);
  EXPECT_EQ(sameButFace.size, proportional.size);
  EXPECT_EQ(sameButFace.color, proportional.color);
  EXPECT_EQ(sameButFace.weight, proportional.weight);
  EXPECT_EQ(sameButFace.alignment, proportional.alignment);
  EXPECT_EQ(sameButFace.maxLines, proportional.maxLines);
  EXPECT_EQ(sameButFace.shaper, proportional.shaper);
}

TEST_F(KitTest, ALabelTooWideForItsSpaceShowsItsBeginningAndEndsInAnEllipsis) {
  const std::string text = "the quick brown fox jumps over the lazy dog again and again";
  // The sentence needs far more than 80 px at size 12, so the label has to cut it. The 100 px of
  // height would leave room for a second line, which the newline check and the single text op rule
  // out.
  const Dimensions d = ui::lbl(style(), text, 12, palette().text)(loose({80, 100}));
  EXPECT_LE(d.size.width, 80);
  const auto drawn = texts();
  ASSERT_EQ(drawn.size(), 1U);
  const std::string& shown = textOf(drawn[0]).text;
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  // Something must be left besides the ellipsis. Otherwise `kept` would be empty and the prefix
  // check below would pass for any text. It also keeps the subtraction of the two byte lengths
  // from wrapping around.
  ASSERT_GT(shown.size(), std::string(gui::ellipsis).size());
  EXPECT_TRUE(shown.ends_with(gui::ellipsis)) << shown;
  const std::string kept = shown.substr(0, shown.size() - gui::ellipsis.size());
  EXPECT_TRUE(text.starts_with(kept)) << shown;
}

TEST_F(KitTest, PnlColorIsGreenFromZeroUpAndRedBelowFollowingTheCurrentTheme) {
  for (const theme::ThemeChoice choice :
       {theme::ThemeChoice::Sky, theme::ThemeChoice::Candy, theme::ThemeChoice::Mint}) {
    theme::applyTheme(choice);
    // The expected colours are looked up by choice and not through the current palette, and the
    // same spec is handed to pnlColor.
    const theme::themeSpec& p = *theme::findPalette(choice);
    SCOPED_TRACE(static_cast<int>(choice));
    EXPECT_EQ(pnlColor(p, 0), p.green);
    // Negative zero compares equal to zero, so it counts as "from zero up". An implementation that
    // looked at the sign bit would turn it red.
    EXPECT_EQ(pnlColor(p, -0.0), p.green);
    EXPECT_EQ(pnlColor(p, 12.5), p.green);
    EXPECT_EQ(pnlColor(p, -0.01), p.red);
  }
  // Without two different greens among the themes, a pnlColor that ignored the palette it is given
  // could pass the loop above.
  EXPECT_NE(theme::findPalette(theme::ThemeChoice::Sky)->green,
            theme::findPalette(theme::ThemeChoice::Mint)->green);
}

// The card spans the width it is given whatever its content wants; the content is recorded and
// drawn over the border fill and the inner fill, 14 dp in.
TEST_F(KitTest, CardSpansItsColumnAndPaintsBorderThenFillThenContent) {
  struct Case {
    float pxPerDp;
    int inset, outerRadius, ring, innerRadius;
  };
  // The inner radius is the outer one less the ring, which keeps the border equally thick around
  // the corners: 8 - 1 = 7 at one pixel per dp, 16 - 2 = 14 at two.
  for (const Case c : {Case{1, 14, 8, 1, 7}, Case{2, 28, 16, 2, 14}}) {
    SCOPED_TRACE(c.pxPerDp);
    Context& ctx = loose({600, 400}, c.pxPerDp);
    Constraints seen;
    const Color content{1, 2, 3, 255};
    // The content asks for only 100 px of width and notes in `seen` the constraints it was given,
    // so the test can tell a stretched content from one that was merely placed in a wide card.
    const Fixed narrow{.want = {100, 20}, .color = content, .seen = &seen};
    const Dimensions d = card(ctx, style(), palette().card, narrow);

    // The content's 20 is in pixels and does not scale, while the inset does: 20 + 2 * 14 = 48 at
    // one pixel per dp, 20 + 2 * 28 = 76 at two.
    const int w = 600, h = 20 + 2 * c.inset;
    EXPECT_EQ(d.size, (Size{w, h}));
    // Minimum and maximum are equal, so the content has no choice of width: 600 - 28 = 572 px, or
    // 600 - 56 = 544 px at two pixels per dp.
    EXPECT_EQ(seen.min.x, w - 2 * c.inset);
    EXPECT_EQ(seen.max.x, w - 2 * c.inset);
    EXPECT_TRUE(drawsInOrder(
        frame.ops,
        {OpPattern{.kind = OpKind::Fill, .rect = Rect{{0, 0}, {w, h}}, .color = palette().border,
                   .radius = c.outerRadius},
         OpPattern{.kind = OpKind::Fill, .rect = Rect{{c.ring, c.ring}, {w - c.ring, h - c.ring}},
                   .color = palette().card, .radius = c.innerRadius},
         OpPattern{.kind = OpKind::Fill,
                   .rect = Rect{{c.inset, c.inset}, {w - c.inset, c.inset + 20}},
                   .color = content}}));
    EXPECT_EQ(ofKind(frame.ops, OpKind::Fill).size(), 3U);
  }
}

TEST_F(KitTest, CardDrawsTheInnerFillOnlyWhenTwoRingsFitInsideBothSides) {
  struct Case {
    Size room;  // the card is squeezed to this size
    bool innerFill;
  };
  // The ring is 1 px here, so two rings take 2 px from each side. A side of 2 leaves 2 - 2 = 0 and
  // no inner fill, a side of 3 leaves one pixel. One side being too short is enough to drop the
  // fill.
  const Case cases[] = {
      {{2, 50}, false}, {{50, 2}, false}, {{1, 1}, false}, {{0, 50}, false},
      {{3, 50}, true},  {{50, 3}, true},  {{3, 3}, true},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::Message() << c.room.width << "x" << c.room.height);
    Context& ctx = loose(c.room);
    // Loose constraints would let the card grow to its padding of 2 * 14 = 28 px. Exact ones force
    // it below that, which is the only way to reach these sizes.
    ctx.constraints = Constraints::exact(c.room);
    const Fixed empty{.want = {0, 0}};
    const Dimensions d = card(ctx, style(), palette().card, empty);
    EXPECT_EQ(d.size, c.room);
    const auto fills = ofKind(frame.ops, OpKind::Fill);
    // Fills are counted by colour, so the border and whatever the content draws do not matter.
    // This relies on the palette's card and border colours being different.
    const auto cardFills =
        std::count_if(fills.begin(), fills.end(), [&](const auto& f) { return f.op.color == palette().card; });
    EXPECT_EQ(cardFills, c.innerFill ? 1 : 0);
    EXPECT_TRUE(drawsInOrder(frame.ops, {OpPattern{.kind = OpKind::Fill, .rect = Rect::of(c.room),
                                                   .color = palette().border}}));
  }
}

// Both the border and the card colours are translucent: inside, the card colour shows over the
// border colour (not over what lies behind the card); the outermost pixel is border alone.
TEST_F(KitTest, CardInteriorIsTheFillBlendedOverTheBorderColour) {
  // At two pixels per dp the ring is two pixels wide, so its inner pixel has no edge blending.
  Context& ctx = loose({120, 80}, 2);
  const Fixed empty{.want = {0, 0}};
  card(ctx, style(), palette().card, empty);

  const QColor behind(0, 0, 0);
  const auto over = [](Color top, double under) {
    const double a = top.a / 255.0;
    return top.r * a + under * (1 - a);  // red channel, source over
  };
  // The backdrop is black, so the red channel beneath the border is 0. The card colour is then
  // blended over that result, in the order in which the two fills are painted.
  const double ring = over(palette().border, 0);
  const double inside = over(palette().card, ring);
  // With no content the card is 2 * 28 = 56 px high, so row 28 is its middle, clear of the 16 px
  // corners. Column 1 is the inner pixel of the ring and column 60 the middle of the card. The
  // tolerance of 2 absorbs rounding to 8-bit channels.
  EXPECT_NEAR(pixelAfterPainting(frame.ops, {120, 80}, behind, {1, 28}).red(), ring, 2);
  EXPECT_NEAR(pixelAfterPainting(frame.ops, {120, 80}, behind, {60, 28}).red(), inside, 2);
  // If the palette's border were too faint, blending over it or over the backdrop would give
  // nearly the same red, and the check above would prove nothing.
  EXPECT_GT(std::abs(inside - over(palette().card, 0)), 20) << "the fixture must tell the two apart";
}

TEST_F(KitTest, ChipRadiusIsHalfItsHeightRoundedDown) {
  for (const int height : {21, 22, 30, 31}) {
    SCOPED_TRACE(height);
    Context& ctx = loose({400, height});
    // Raising the minimum to the maximum pins the height but leaves the width to the text. The odd
    // heights show the rounding: 21 gives a radius of 10, and 31 gives 15.
    ctx.constraints.min.y = height;
    const Dimensions d = ui::chip(ctx, style(), "3", palette().accent);
    ASSERT_EQ(d.size.height, height);
    const Rect area = Rect::of(d.size);
    EXPECT_TRUE(drawsInOrder(frame.ops,
                             {OpPattern{.kind = OpKind::Clip, .rect = area, .radius = height / 2},
                              OpPattern{.kind = OpKind::Fill, .rect = area, .radius = height / 2}}));
  }
}

// The text keeps the caller's alpha; the background is the same hue at alpha 48 whatever that
// alpha was. Both lie inside the rounded clip, the text on top.
TEST_F(KitTest, ChipPaintsItsHueAtAlpha48BehindMediumTextInsideTheClip) {
  for (const std::uint8_t alpha : {std::uint8_t{255}, std::uint8_t{128}}) {
    for (const float pxPerDp : {1.0F, 2.0F}) {
      SCOPED_TRACE(::testing::Message() << int{alpha} << " @" << pxPerDp);
      const Color colour = palette().red.withAlpha(alpha);
      Context& ctx = loose({400, 100}, pxPerDp);
      const Dimensions d = ui::chip(ctx, style(), "严重 2", colour);

      const auto drawn = texts();
      ASSERT_EQ(drawn.size(), 1U);
      const gui::ShapedText& shaped = textOf(drawn[0]);
      EXPECT_EQ(shaped.text, "严重 2");
      EXPECT_EQ(weightOf(shaped), 500);
      EXPECT_EQ(pixelSizeOf(shaped), std::lround(11 * pxPerDp));
      // The padding around the text is 2 dp above and below and 8 dp at each side. The chip's size
      // is derived from the measured text rectangle, so the test does not depend on the font's
      // exact metrics.
      const int top = std::lround(2 * pxPerDp), side = std::lround(8 * pxPerDp);
      EXPECT_EQ(drawn[0].rect.min, (Point{side, top}));
      EXPECT_EQ(d.size, (Size{drawn[0].rect.width() + 2 * side, drawn[0].rect.height() + 2 * top}));

      const Rect area = Rect::of(d.size);
      // withAlpha replaces the alpha and does not scale it, so a colour passed in at 128 still
      // gets a background at 48. PopClip comes last because the text, too, must be drawn while the
      // clip is in force.
      EXPECT_TRUE(drawsInOrder(
          frame.ops, {OpPattern{.kind = OpKind::Clip, .rect = area, .radius = d.size.height / 2},
                      OpPattern{.kind = OpKind::Fill, .rect = area, .color = colour.withAlpha(48)},
                      OpPattern{.kind = OpKind::Text, .color = colour},
                      OpPattern{.kind = OpKind::PopClip}}));
    }
  }
}

TEST_F(KitTest, DividersSpanTheMaximumWidthEvenWithAZeroMinimum) {
  struct Case {
    float pxPerDp;
    bool inset;
    Rect rule;
    Size size;
  };
  // The inset rule has 8 dp above it and 5 dp below: 8 + 1 + 5 = 14 px, or 16 + 2 + 10 = 28 px at
  // two pixels per dp.
  const Case cases[] = {
      {1, false, {{0, 0}, {300, 1}}, {300, 1}},
      {2, false, {{0, 0}, {300, 2}}, {300, 2}},
      {1, true, {{0, 8}, {300, 9}}, {300, 14}},
      {2, true, {{0, 16}, {300, 18}}, {300, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pxPerDp << (c.inset ? " inset" : ""));
    Context& ctx = loose({300, 100}, c.pxPerDp);
    // A precondition of the test: with a minimum width already at 300, a divider that only took
    // its minimum would pass as well.
    ASSERT_EQ(ctx.constraints.min.x, 0);
    const Dimensions d = c.inset ? insetDivider(ctx, style()) : divider(ctx, style());
    EXPECT_EQ(d.size, c.size);
    const auto fills = ofKind(frame.ops, OpKind::Fill);
    ASSERT_EQ(fills.size(), 1U);
    EXPECT_EQ(fills[0].rect, c.rule);
    EXPECT_EQ(fills[0].op.color, palette().line);
  }
}

TEST_F(KitTest, SectionHeaderIsAnAccentMarkThenTheTitleCentredOnIt) {
  for (const float pxPerDp : {1.0F, 2.0F}) {
    SCOPED_TRACE(pxPerDp);
    // Each length is rounded to pixels on its own and the results are added, because rounding a
    // sum of dp could differ by a pixel at other scales.
    const auto px = [&](float dp) { return static_cast<int>(std::lround(dp * pxPerDp)); };
    Context& ctx = loose({500, 200}, pxPerDp);
    const Dimensions d = ui::sectionHeader(ctx, style(), "引擎 · 本机");

    const auto drawn = texts();
    ASSERT_EQ(drawn.size(), 1U);
    const Rect title = drawn[0].rect;
    EXPECT_EQ(textOf(drawn[0]).text, "引擎 · 本机");
    EXPECT_EQ(weightOf(textOf(drawn[0])), 500);
    EXPECT_EQ(pixelSizeOf(textOf(drawn[0])), px(14));
    EXPECT_EQ(drawn[0].op.color, palette().text);

    // The row is as high as the taller of the title and the 14 dp mark, and the shorter one is
    // centred in it. For a title 17 px high at one pixel per dp, the mark starts at 2 + (17 - 14)
    // / 2 = 3.
    const int row = std::max(title.height(), px(14));
    EXPECT_EQ(d.size, (Size{px(4) + px(8) + title.width(), px(2) + row + px(8)}));
    EXPECT_EQ(title.min, (Point{px(4) + px(8), px(2) + (row - title.height()) / 2}));
    const Rect mark = Rect::of({0, px(2) + (row - px(14)) / 2}, {px(4), px(14)});
    EXPECT_TRUE(drawsInOrder(frame.ops, {OpPattern{.kind = OpKind::Fill, .rect = mark,
                                                   .color = palette().accent, .radius = px(2)},
                                         OpPattern{.kind = OpKind::Text}}));
  }
}

TEST_F(KitTest, SectionHeaderCutsALongTitleToOneLine) {
  // A run of one letter offers no space to break at, so the cut has to fall inside the word.
  const std::string title(200, 'W');
  const Dimensions d = ui::sectionHeader(loose({240, 200}), style(), title);
  EXPECT_LE(d.size.width, 240);
  const auto drawn = texts();
  ASSERT_EQ(drawn.size(), 1U);
  EXPECT_LE(drawn[0].rect.max.x, 240);
  EXPECT_TRUE(textOf(drawn[0]).text.ends_with(gui::ellipsis));
  EXPECT_EQ(textOf(drawn[0]).lines.size(), 1U);
}

TEST_F(KitTest, KvRowPutsTheKeyLeftAndTheValueRightAcrossTheWholeWidth) {
  const Color valueColour = palette().green;
  const Dimensions d = ui::kvRow(style(), "PnL 今日", "+12.50", valueColour)(loose({300, 100}));

  const auto drawn = texts();
  ASSERT_EQ(drawn.size(), 2U);
  const auto& key = drawn[0];
  const auto& value = drawn[1];
  EXPECT_EQ(textOf(key).text, "PnL 今日");
  EXPECT_EQ(key.op.color, palette().muted);
  // The key mixes Latin and Chinese, and Inter has no Chinese glyphs, so its text can be split
  // into runs of several fonts. The check therefore asks for any run in Inter and separately rules
  // out the monospaced face.
  EXPECT_TRUE(anyRunIn(textOf(key), "Inter"));
  EXPECT_FALSE(anyRunIn(textOf(key), "JetBrains Mono"));
  EXPECT_EQ(pixelSizeOf(textOf(key)), 12);
  EXPECT_EQ(textOf(value).text, "+12.50");
  EXPECT_EQ(value.op.color, valueColour);
  EXPECT_TRUE(anyRunIn(textOf(value), "JetBrains Mono"));
  EXPECT_EQ(pixelSizeOf(textOf(value)), 12);

  // The two faces may differ in height, so the row takes the taller one, with 3 px above and
  // below, and each text is centred in it separately.
  const int row = std::max(key.rect.height(), value.rect.height());
  EXPECT_EQ(d.size, (Size{300, 3 + row + 3}));
  EXPECT_EQ(key.rect.min.x, 0);
  EXPECT_EQ(value.rect.max.x, 300);
  EXPECT_EQ(key.rect.min.y, 3 + (row - key.rect.height()) / 2);
  EXPECT_EQ(value.rect.min.y, 3 + (row - value.rect.height()) / 2);
}

TEST_F(KitTest, KvRowCutsTheValueWhenBothDoNotFit) {
  const std::string key = "最近一次同步完成时间";
  const std::string value = "2026-12-15 16:08:03.123456789 UTC (+08:00)";
  const Dimensions d = ui::kvRow(style(), key, value, palette().text)(loose({200, 100}));
  EXPECT_EQ(d.size.width, 200);

  const auto drawn = texts();
  ASSERT_EQ(drawn.size(), 2U);
  // The key is laid out first and kept whole, so the value alone gives way.
  EXPECT_EQ(textOf(drawn[0]).text, key);
  const std::string& shown = textOf(drawn[1]).text;
  EXPECT_TRUE(shown.ends_with(gui::ellipsis)) << shown;
  EXPECT_TRUE(value.starts_with(shown.substr(0, shown.size() - gui::ellipsis.size()))) << shown;
  // The cut value takes all the width the key leaves, so it starts exactly at the key's right edge
  // with no gap between them.
  EXPECT_EQ(drawn[1].rect.min.x, drawn[0].rect.max.x);
  EXPECT_LE(drawn[1].rect.max.x, 200);
}

}  // namespace
}  // namespace korvane::ui
