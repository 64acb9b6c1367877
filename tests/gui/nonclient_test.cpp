#include <gtest/gtest.h>

#include "gui/decorations.h"
#include "gui/nonclient.h"
#include "support.h"

namespace korvane::gui {
namespace {

// The bar's areas as a real window bar lays them out and the router resolves them: the window
// asks the same way after each frame.
WindowBarAreas barAreas(Size window, float pxPerDp) {
  Decorations decorations;
  Router router;
  testing::Frame frame(window, pxPerDp);
  frame.ctx.constraints.min = {0, 0};
  decorations.layout(frame.ctx, {.title = "Korvane · 总控",
                                 .background = {20, 30, 40, 255},
                                 .iconColor = {200, 210, 220, 255},
                                 .titleColor = {200, 210, 220, 255},
                                 .shaper = &testing::shaper()});
  router.frame(frame.ops);
  return {router.area(HitKind::WindowMove), router.area(HitKind::WindowMinimize),
          router.area(HitKind::WindowMaximize), router.area(HitKind::WindowClose)};
}

TEST(WindowPartAt, EachRegionOfTheWindow) {
  // A 1180 x 760 dp window whose top left corner is at (100, 50) on the screen. Points are
  // given relative to that corner, in device pixels. At 1x the buttons are
  // minimise [1042, 1088), maximise [1088, 1134), close [1134, 1180), 32 px high.
  struct Case {
    const char* name;
    float pxPerDp;
    Point at;
    bool maximized;
    WindowPart want;
  };
  const Case cases[] = {
      {"left of the window", 1, {-1, 300}, false, WindowPart::Nowhere},
      {"below the window", 1, {500, 760}, false, WindowPart::Nowhere},
      {"left border", 1, {0, 300}, false, WindowPart::Left},
      {"inside the left border", 1, {5, 300}, false, WindowPart::Left},
      {"just past the left border", 1, {6, 300}, false, WindowPart::Client},
      {"right border", 1, {1174, 300}, false, WindowPart::Right},
      {"just inside the right border", 1, {1173, 300}, false, WindowPart::Client},
      {"top border over the caption", 1, {500, 5}, false, WindowPart::Top},
      {"bottom border", 1, {500, 759}, false, WindowPart::Bottom},
      {"top left corner", 1, {2, 3}, false, WindowPart::TopLeft},
      {"top right corner over close", 1, {1179, 0}, false, WindowPart::TopRight},
      {"bottom left corner", 1, {0, 759}, false, WindowPart::BottomLeft},
      {"bottom right corner", 1, {1175, 755}, false, WindowPart::BottomRight},
      {"top border over the close button", 1, {1150, 3}, false, WindowPart::Top},
      {"right border beside the close button", 1, {1177, 16}, false, WindowPart::Right},
      {"caption under the title", 1, {40, 16}, false, WindowPart::Caption},
      {"caption's last pixel before minimise", 1, {1041, 16}, false, WindowPart::Caption},
      {"minimise", 1, {1042, 16}, false, WindowPart::MinimizeButton},
      {"maximise", 1, {1100, 16}, false, WindowPart::MaximizeButton},
      {"close", 1, {1150, 31}, false, WindowPart::CloseButton},
      {"content under the bar", 1, {500, 32}, false, WindowPart::Client},
      {"content under the close button", 1, {1150, 32}, false, WindowPart::Client},
      // Maximised: no border, the bar reaches the screen's edges.
      {"maximised: top left is caption", 1, {0, 0}, true, WindowPart::Caption},
      {"maximised: top right is close", 1, {1179, 0}, true, WindowPart::CloseButton},
      {"maximised: maximise at the top edge", 1, {1100, 0}, true, WindowPart::MaximizeButton},
      {"maximised: left edge is content", 1, {0, 300}, true, WindowPart::Client},
      {"maximised: bottom right is content", 1, {1179, 759}, true, WindowPart::Client},
      // 2x: border, bar and buttons scale together (buttons 92 px, bar 64 px).
      {"2x: left border 12 px", 2, {11, 600}, false, WindowPart::Left},
      {"2x: past the left border", 2, {12, 600}, false, WindowPart::Client},
      {"2x: caption", 2, {1000, 63}, false, WindowPart::Caption},
      {"2x: content under the bar", 2, {1000, 64}, false, WindowPart::Client},
      {"2x: maximise", 2, {2176, 40}, false, WindowPart::MaximizeButton},
      {"2x: minimise", 2, {2175, 40}, false, WindowPart::MinimizeButton},
      {"2x: close", 2, {2300, 40}, false, WindowPart::CloseButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Size size{static_cast<int>(1180 * c.pxPerDp), static_cast<int>(760 * c.pxPerDp)};
    const Point origin{100, 50};
    const Rect window = Rect::of(origin, size);
    EXPECT_EQ(windowPartAt(window, c.at + origin, c.pxPerDp, barAreas(size, c.pxPerDp), c.maximized),
              c.want);
  }
}

TEST(WindowPartAt, WithoutADrawnBarOnlyBordersAndClient) {
  // Before the first frame the bar's areas are unknown: the window still resizes, and nothing
  // is taken for a caption.
  const Rect window = Rect::of({0, 0}, {800, 600});
  EXPECT_EQ(windowPartAt(window, {400, 10}, 1, {}, false), WindowPart::Client);
  EXPECT_EQ(windowPartAt(window, {400, 2}, 1, {}, false), WindowPart::Top);
  EXPECT_EQ(windowPartAt(window, {799, 599}, 1, {}, false), WindowPart::BottomRight);
}

}  // namespace
}  // namespace korvane::gui
