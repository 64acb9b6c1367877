/*
 * Lays out the window's title bar in a 600 × 400 frame and checks the operations it draws, its hit
 * areas and the window actions that clicks produce. Bar ties the parts together: layout() records
 * the bar into the frame and hands the result to the router, and click() sends pointer events
 * through that router. Layout therefore has to come before any click, and the test reads the
 * requested actions from the decorations afterwards.
 */
#include <gtest/gtest.h>

#include "gui/decorations.h"
#include "support.h"

namespace korvane::gui {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Color barColor{20, 30, 40, 255}, iconColor{200, 210, 220, 255}, titleColor{1, 2, 3, 255};

struct Bar {
  Decorations decorations;
  Router router;
  testing::Frame frame{{600, 400}};

  void layout() {
    frame.start({600, 400});
    frame.ctx.constraints.min = {0, 0};  // as the first, rigid child of the window's column
    decorations.layout(frame.ctx, {.title = "Korvane · 总控",
                                   .background = barColor,
                                   .iconColor = iconColor,
                                   .titleColor = titleColor,
                                   .shaper = &testing::shaper()});
    // The router looks for targets in the frame it was last given; without this call a click would
    // find nothing.
    router.frame(frame.ops);
  }
  // Press and release share one time. A test of double clicks passes its own t, so the gap does
  // not depend on how fast the test runs.
  void click(float x, float y, Clock::time_point t = Clock::now()) {
    router.dispatch({PointerKind::Press, {x, y}, {}, t});
    router.dispatch({PointerKind::Release, {x, y}, {}, t});
  }
};

TEST(Decorations, BarLayout) {
  Bar b;
  b.layout();
  using testing::OpPattern;
  // Three buttons of 46 px end at the right edge, which leaves 600 − 3 × 46 = 462 px for the
  // title's move area.
  EXPECT_TRUE(testing::drawsInOrder(
      b.frame.ops, {{OpKind::Fill, Rect::of({600, 32}), barColor},
                    {OpKind::Text, std::nullopt, titleColor, std::nullopt, "Korvane · 总控"},
                    {OpKind::HitArea, Rect{{0, 0}, {462, 32}}},
                    {OpKind::HitArea, Rect{{462, 0}, {508, 32}}},
                    {OpKind::HitArea, Rect{{508, 0}, {554, 32}}},
                    {OpKind::HitArea, Rect{{554, 0}, {600, 32}}}}));
  const auto hits = testing::ofKind(b.frame.ops, OpKind::HitArea);
  // Ends the test on a wrong count, because the indexes below would read past the end.
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].op.hit, HitKind::WindowMove);
  EXPECT_EQ(hits[1].op.hit, HitKind::WindowMinimize);
  EXPECT_EQ(hits[2].op.hit, HitKind::WindowMaximize);
  EXPECT_EQ(hits[3].op.hit, HitKind::WindowClose);
  for (const auto& icon : testing::ofKind(b.frame.ops, OpKind::StrokePath)) EXPECT_EQ(icon.op.color, iconColor);
  const auto title = testing::ofKind(b.frame.ops, OpKind::Text).at(0);
  EXPECT_EQ(title.rect.min.x, 12);
}

TEST(Decorations, ButtonsAndTitleDoubleClickRequestActions) {
  struct Case {
    const char* name;
    bool maximized;
    std::vector<float> clicksAtX;  // along the bar's middle
    bool doubleClickTitle;
    WindowActions want;
  };
  // x = 480 falls in the minimise area (462 to 508), 530 in maximise (508 to 554), 590 in close
  // (554 to 600) and 100 in the title.
  const Case cases[] = {
      {"minimise", false, {480}, false, {.minimize = true}},
      {"maximise", false, {530}, false, {.maximize = true}},
      {"restore when maximised", true, {530}, false, {.restore = true}},
      {"close", false, {590}, false, {.close = true}},
      {"title single click does nothing", false, {100}, false, {}},
      {"title double click maximises", false, {}, true, {.maximize = true}},
      {"title double click restores", true, {}, true, {.restore = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bar b;
    b.decorations.maximized = c.maximized;
    b.layout();
    for (float x : c.clicksAtX) b.click(x, 16);
    if (c.doubleClickTitle) {
      const auto t = Clock::now();
      b.click(100, 16, t);
      b.click(100, 16, t + std::chrono::milliseconds(100));
    }
    EXPECT_EQ(b.decorations.actions(), c.want);
    EXPECT_FALSE(b.decorations.actions().any()) << "actions are collected once";
  }
}

TEST(Decorations, MaximiseButtonShowsTheRestoreFormWhileMaximised) {
  auto maximizeIconPoints = [](bool maximized) {
    Bar b;
    b.decorations.maximized = maximized;
    b.layout();
    // The icons are stroked in button order, so index 1 is the maximise icon.
    return testing::ofKind(b.frame.ops, OpKind::StrokePath).at(1).op.path.pointCount;
  };
  EXPECT_EQ(maximizeIconPoints(false), 4u);  // one square
  EXPECT_EQ(maximizeIconPoints(true), 9u);   // a square with a second one behind it
}

}  // namespace
}  // namespace korvane::gui
