#include <algorithm>

#include <gtest/gtest.h>

#include "gui/list.h"
#include "support.h"

namespace korvane::gui {
namespace {

using testing::Frame;
using Clock = std::chrono::steady_clock;

constexpr Color foreground{10, 20, 30, 255};

// A list of `count` items, each 50 px tall, in a 200 × 180 px area.
struct ListScene {
  List list;
  Router router;
  Frame frame{{200, 180}};
  int count = 20;
  std::vector<int> laidOut;
  std::vector<Constraints> itemConstraints;

  void layout(float pxPerDp = 1) {
    frame.start({200, 180}, pxPerDp);
    laidOut.clear();
    itemConstraints.clear();
    list.layout(frame.ctx, foreground, count, [&](Context& ctx, int i) {
      laidOut.push_back(i);
      itemConstraints.push_back(ctx.constraints);
      ctx.ops->fillRect(Rect::of({ctx.constraints.min.x, 50}), {0, 0, 0, static_cast<std::uint8_t>(i)});
      return Dimensions{{ctx.constraints.min.x, 50}, 0};
    });
    router.frame(frame.ops);
  }
  std::vector<testing::Resolved> indicator() const {
    std::vector<testing::Resolved> out;
    for (const auto& r : testing::ofKind(frame.ops, OpKind::Fill))
      if (r.op.radius > 0) out.push_back(r);
    return out;
  }
  void send(PointerKind kind, float x, float y, float scrollY = 0) {
    router.dispatch({kind, {x, y}, {0, scrollY}, Clock::now()});
  }
};

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(List, LaysOutOnlyTheItemsThatFillTheAreaAtTheStripNarrowerWidth) {
  ListScene s;
  s.layout();
  EXPECT_EQ(s.laidOut, range(0, 3));
  for (const Constraints& c : s.itemConstraints) {
    EXPECT_EQ(c.min.x, 190);
    EXPECT_EQ(c.max.x, 190);
  }
  // Items are clipped to the area: the fourth shows only its top 30 px.
  EXPECT_TRUE(testing::drawsInOrder(s.frame.ops, {{OpKind::Clip, Rect::of({200, 180})},
                                                  {OpKind::Fill, Rect{{0, 150}, {190, 200}}},
                                                  {OpKind::PopClip}}));
}

TEST(List, WheelScrollsAndTheEndsHold) {
  struct Case {
    const char* name;
    std::vector<float> wheel;
    ListPosition want;
    std::vector<int> laid;
  };
  const Case cases[] = {
      // Items scrolled past are measured to find where the first visible one starts.
      {"down 120", {120}, {2, 20}, range(0, 5)},
      {"down then up", {120, -100}, {0, 20}, range(0, 3)},
      {"above the top", {-300}, {0, 0}, range(0, 3)},
      {"past the end", {400, 400, 400}, {16, 20}, range(16, 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListScene s;
    s.layout();
    for (float y : c.wheel) {
      s.send(PointerKind::Scroll, 100, 100, y);
      s.layout();
    }
    EXPECT_EQ(s.list.position, c.want);
    // Which items, not in what order: scrolling up lays out the items above the first one
    // after it, and a jump past the end measures the last items on the way.
    std::sort(s.laidOut.begin(), s.laidOut.end());
    s.laidOut.erase(std::unique(s.laidOut.begin(), s.laidOut.end()), s.laidOut.end());
    EXPECT_EQ(s.laidOut, c.laid);
  }
}

TEST(List, ScrollbarGeometryAtBothEndsAndScales) {
  struct Case {
    float pxPerDp;
    float scroll;
    Rect want;
    int radius;
  };
  // 1000 px of content in 180: the visible share is below the minimum length, so it is 38 dp.
  const Case cases[] = {
      {1, 0, {{192, 2}, {198, 40}}, 3},
      {1, 5000, {{192, 140}, {198, 178}}, 3},
      {2, 0, {{184, 4}, {196, 80}}, 6},
  };
  for (const Case& c : cases) {
    ListScene s;
    s.layout(c.pxPerDp);
    s.list.scrollBy(c.scroll);
    s.layout(c.pxPerDp);
    const auto bar = s.indicator();
    ASSERT_EQ(bar.size(), 1u) << describe(s.frame.ops);
    EXPECT_EQ(bar[0].rect, c.want) << describe(s.frame.ops);
    EXPECT_EQ(bar[0].op.radius, c.radius);
    EXPECT_EQ(bar[0].op.color, foreground.withAlpha(150));
  }
}

TEST(List, NoIndicatorWhenTheContentFitsButTheStripStaysFree) {
  ListScene s;
  s.count = 3;
  s.layout();
  EXPECT_TRUE(s.indicator().empty()) << describe(s.frame.ops);
  EXPECT_EQ(s.laidOut, range(0, 2));
  EXPECT_EQ(s.itemConstraints.at(0).max.x, 190);
}

TEST(List, IndicatorBrightensUnderThePointerAndDraggingScrolls) {
  ListScene s;
  s.layout();
  s.send(PointerKind::Move, 195, 10);
  s.layout();
  ASSERT_EQ(s.indicator().size(), 1u);
  EXPECT_EQ(s.indicator()[0].op.color, foreground.withAlpha(200));

  // The indicator travels 138 px (176 − 38) for the 820 px the content can move.
  s.send(PointerKind::Press, 195, 10);
  s.send(PointerKind::Move, 195, 79);
  s.layout();
  const int scrolled = s.list.position.first * 50 + s.list.position.offset;
  EXPECT_NEAR(scrolled, 69 * 820 / 138, 1);
  EXPECT_TRUE(s.list.dragging());
  s.send(PointerKind::Move, 195, 500);  // beyond the end: the list stops there
  s.send(PointerKind::Release, 195, 500);
  s.layout();
  EXPECT_EQ(s.list.position, (ListPosition{16, 20}));
  EXPECT_FALSE(s.list.dragging());
  EXPECT_EQ(s.indicator().at(0).rect.max.y, 178);
}

// Content that is short for a while (cards waiting for data after a server switch) is drawn
// clamped, but the position the user scrolled to is kept for when the content is long again.
TEST(List, ContentShortForAWhileKeepsTheScrolledPosition) {
  const ListPosition scrolled{6, 20};
  struct Case {
    const char* name;
    int shortCount;
    int firstDrawn;  // index of the item drawn first while the content is short
    int firstTop;    // and where it starts
  };
  const Case cases[] = {
      {"everything fits", 3, 0, 0},
      {"shorter than the position", 8, 4, -20},  // the end of 400 px of content in 180
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListScene s;
    s.list.scrollBy(320);
    s.layout();
    ASSERT_EQ(s.list.position, scrolled);

    s.count = c.shortCount;
    s.layout();
    s.layout();
    EXPECT_EQ(s.list.position, scrolled);
    const auto fills = testing::ofKind(s.frame.ops, OpKind::Fill);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.front().op.color.a, c.firstDrawn);
    EXPECT_EQ(fills.front().rect.min.y, c.firstTop);

    s.count = 20;
    s.layout();
    EXPECT_EQ(s.list.position, scrolled);
    EXPECT_EQ(testing::ofKind(s.frame.ops, OpKind::Fill).front().op.color.a, 6);
    EXPECT_EQ(testing::ofKind(s.frame.ops, OpKind::Fill).front().rect.min.y, -20);
  }
}

// Scrolling while the content is short takes the position from what is shown.
TEST(List, ScrollingShortContentStartsFromWhatIsShown) {
  ListScene s;
  s.list.scrollBy(320);
  s.layout();
  s.count = 8;
  s.layout();
  s.list.scrollBy(-30);
  s.layout();
  EXPECT_EQ(s.list.position, (ListPosition{3, 40}));
}

TEST(List, EmptyListDrawsNothing) {
  ListScene s;
  s.count = 0;
  s.layout();
  EXPECT_TRUE(s.laidOut.empty());
  EXPECT_TRUE(testing::ofKind(s.frame.ops, OpKind::Fill).empty());
}

}  // namespace
}  // namespace korvane::gui
