/*
 * Checks how pointer events reach clickable areas, and how a button's drawing reacts to them. The
 * tests record hit areas into an Ops, give it to a Router with frame(), dispatch events at chosen
 * points and then read the state kept in the Clickable or other target. Clicks wait in the
 * Clickable until they are taken, while hover and press state can be read repeatedly. Event times
 * are passed in where the gap between clicks matters.
 */
#include <gtest/gtest.h>

#include "gui/button.h"
#include "gui/input.h"
#include "support.h"

namespace korvane::gui {
namespace {

using Clock = std::chrono::steady_clock;

PointerEvent at(PointerKind kind, float x, float y, Clock::time_point time = Clock::now()) {
  return {kind, {x, y}, {}, time};
}

void click(Router& router, float x, float y, Clock::time_point time = Clock::now()) {
  router.dispatch(at(PointerKind::Press, x, y, time));
  router.dispatch(at(PointerKind::Release, x, y, time));
}

// Two clickables: `a` at (10,10)-(50,30) placed by a recording added under an offset, and `b`
// over the right half of it, added later and so on top.
struct Scene {
  Ops ops;
  Router router;
  Clickable a, b;
  // The areas refer to a and b by address, so a copy of a Scene would still send its events to the
  // original's members.
  Scene() {
    auto macro = ops.record();
    ops.hitArea(Rect::of({40, 20}), &a, HitKind::Press, Cursor::Pointer);
    const Call call = macro.stop();
    {
      // The offset lasts until the end of this block. If it were still active below, b would land
      // at (40,20)-(60,40) instead of (30,10)-(50,30).
      auto offset = ops.pushOffset({10, 10});
      call.add(ops);
    }
    ops.hitArea(Rect{{30, 10}, {50, 30}}, &b);
    router.frame(ops);
  }
};

TEST(Clickable, ClickIsCollectedOnceAndLandsOnTheTopmostArea) {
  Scene s;
  click(s.router, 15, 15);
  // x = 35 lies inside both areas, and b takes the click because it was added later.
  click(s.router, 35, 15);
  EXPECT_TRUE(s.a.clicked());
  EXPECT_FALSE(s.a.clicked()) << "clicks are taken once";
  EXPECT_TRUE(s.b.clicked());
  click(s.router, 5, 5);  // on nothing
  EXPECT_FALSE(s.a.clicked());
  EXPECT_FALSE(s.b.clicked());
}

TEST(Clickable, ReleaseOutsideAbandonsTheClick) {
  Scene s;
  s.router.dispatch(at(PointerKind::Press, 15, 15));
  EXPECT_TRUE(s.a.pressed());
  s.router.dispatch(at(PointerKind::Move, 200, 200));
  EXPECT_TRUE(s.a.pressed()) << "the press holds the pointer while it moves away";
  s.router.dispatch(at(PointerKind::Release, 200, 200));
  EXPECT_FALSE(s.a.pressed());
  EXPECT_FALSE(s.a.clicked());
}

TEST(Clickable, HoverFollowsThePointerAndTheCursorWithIt) {
  Scene s;
  s.router.dispatch(at(PointerKind::Move, 15, 15));
  EXPECT_TRUE(s.a.hovered());
  EXPECT_EQ(s.router.cursor(), Cursor::Pointer);
  s.router.dispatch(at(PointerKind::Move, 35, 15));
  EXPECT_FALSE(s.a.hovered());
  EXPECT_TRUE(s.b.hovered());
  EXPECT_EQ(s.router.cursor(), Cursor::Default);
  s.router.dispatch(at(PointerKind::Leave, 0, 0));
  EXPECT_FALSE(s.b.hovered());
}

TEST(Clickable, HoverIsReevaluatedWhenContentMovesUnderAStillPointer) {
  Scene s;
  s.router.dispatch(at(PointerKind::Move, 15, 15));
  ASSERT_TRUE(s.a.hovered());
  // No pointer event follows the move: frame() itself has to test the last position, (15,15),
  // against the new areas.
  Ops moved;
  moved.hitArea(Rect{{100, 100}, {120, 120}}, &s.a);
  s.router.frame(moved);
  EXPECT_FALSE(s.a.hovered());
}

TEST(Clickable, QuickSecondClickIsADoubleClick) {
  Scene s;
  const auto t0 = Clock::now();
  click(s.router, 15, 15, t0);
  // One pixel of movement does not break the pair.
  click(s.router, 16, 15, t0 + std::chrono::milliseconds(200));
  // Only 100 ms after the second click, yet its count is 1, because that click already completed a
  // pair.
  click(s.router, 16, 15, t0 + std::chrono::milliseconds(300));  // a third starts afresh
  click(s.router, 16, 15, t0 + std::chrono::seconds(2));         // too late to pair
  std::vector<int> counts;
  while (auto c = s.a.nextClick()) counts.push_back(c->count);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 1}));
}

TEST(Router, ClipsCutHitAreasAndScrollSkipsPressAreas) {
  struct Recorder final : PointerTarget {
    std::vector<PointerKind> kinds;
    void pointer(const PointerEvent& e, Rect) override { kinds.push_back(e.kind); }
  } scroller, clipped;
  Ops ops;
  ops.hitArea(Rect::of({100, 100}), &scroller, HitKind::Scroll);
  {
    auto clip = ops.pushClip(Rect::of({50, 50}));
    // The clip cuts this area to 50 × 50, so (70,70) is inside its rectangle but outside what can
    // be hit.
    ops.hitArea(Rect::of({100, 100}), &clipped);
  }
  Router router;
  router.frame(ops);
  router.dispatch(at(PointerKind::Press, 70, 70));  // outside the clip: nothing takes it
  router.dispatch(at(PointerKind::Release, 70, 70));
  EXPECT_TRUE(clipped.kinds.empty());
  // The clipped area is on top at (20,20) but takes presses, not scrolling, so the event passes
  // through to the scroller below.
  router.dispatch({PointerKind::Scroll, {20, 20}, {0, 30}, Clock::now()});
  EXPECT_EQ(scroller.kinds, (std::vector<PointerKind>{PointerKind::Scroll}));
  EXPECT_TRUE(clipped.kinds.empty());
  // No Move came before this press, so the router sends Enter first, which is why three kinds are
  // expected.
  router.dispatch(at(PointerKind::Press, 20, 20));  // inside the clip
  router.dispatch(at(PointerKind::Release, 20, 20));
  EXPECT_EQ(clipped.kinds,
            (std::vector<PointerKind>{PointerKind::Enter, PointerKind::Press, PointerKind::Release}));
}

TEST(Button, DrawsBackgroundThenOverlayWhileHoveredThenCentredLabel) {
  testing::Frame f({200, 40});
  Clickable clickable;
  Button button{.background = {10, 20, 30, 255}, .cornerRadius = 4,
                .label = Label{.text = "刷新",
                               .size = 12,
                               .color = {255, 255, 255, 255},
                               .shaper = &testing::shaper()}};
  button.layout(f.ctx, clickable);
  EXPECT_TRUE(testing::drawsInOrder(f.ops, {{OpKind::Fill, Rect::of({200, 40}), Color{10, 20, 30, 255}, 4},
                                            {OpKind::Text},
                                            {OpKind::HitArea, Rect::of({200, 40})}}));
  EXPECT_EQ(testing::ofKind(f.ops, OpKind::Fill).size(), 1u);
  const auto text = testing::ofKind(f.ops, OpKind::Text).at(0);
  EXPECT_EQ(text.op.align, TextAlign::Middle);
  // Half of an odd text height is not a whole pixel, hence the tolerance of 1 around the middle of
  // the 40 px button.
  EXPECT_NEAR(text.rect.min.y + text.rect.height() / 2.0, 20, 1) << describe(f.ops);

  Router router;
  router.frame(f.ops);
  router.dispatch(at(PointerKind::Move, 100, 20));
  // The hover state is held in the clickable and shows only when the button is laid out again. The
  // frame is restarted first, so the two fills counted are the background and the overlay of this
  // layout alone.
  f.start({200, 40});
  button.layout(f.ctx, clickable);
  EXPECT_EQ(testing::ofKind(f.ops, OpKind::Fill).size(), 2u) << describe(f.ops);
}

}  // namespace
}  // namespace korvane::gui
