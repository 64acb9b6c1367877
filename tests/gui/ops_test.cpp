/*
 * Checks the op list by recording fills, paths, clips and offsets, then reading back what a walk
 * of the list resolves to in absolute coordinates, so no pixels are painted. Offsets and clips are
 * scope objects that end with their block, while a recording stays hidden until its call is added.
 * The pattern matcher skips ops it was not asked for, so tests that must rule out extra ops also
 * compare a count.
 */
#include <gtest/gtest.h>

#include "gui/ops.h"
#include "support.h"

namespace korvane::gui {
namespace {

using testing::drawsInOrder;
using testing::OpPattern;

constexpr Color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255};

TEST(Ops, RecordingIsPaintedWhereItIsAddedNotWhereRecorded) {
  Ops ops;
  {
    auto outer = ops.pushOffset({100, 10});
    auto macro = ops.record();
    {
      auto inner = ops.pushOffset({5, 5});
      ops.fillRect(Rect::of({20, 10}), red);
    }
    // The call keeps the inner offset but not the outer one, which applies when it is added: the
    // first add lands at 100 + 1 + 5 = 106, the second at 100 + 5 = 105.
    const Call content = macro.stop();
    ops.fillRoundedRect(Rect::of({30, 20}), 4, blue);  // the background, measured first
    {
      auto at = ops.pushOffset({1, 1});
      content.add(ops);
    }
    content.add(ops);  // a call may be added more than once
  }
  const auto fills = testing::ofKind(ops, OpKind::Fill);
  ASSERT_EQ(fills.size(), 3u) << describe(ops);
  EXPECT_TRUE(drawsInOrder(ops, {
                                    {OpKind::Fill, Rect{{100, 10}, {130, 30}}, blue, 4},
                                    {OpKind::Fill, Rect{{106, 16}, {126, 26}}, red},
                                    {OpKind::Fill, Rect{{105, 15}, {125, 25}}, red},
                                }));
}

TEST(Ops, NestedRecordingsReplayInsideTheirParent) {
  Ops ops;
  auto outer = ops.record();
  auto inner = ops.record();
  ops.fillRect(Rect::of({1, 1}), red);
  const Call innerCall = inner.stop();
  // The inner recording has stopped but the outer is still open, so blue goes into the outer one,
  // ahead of the red replayed by the inner call.
  ops.fillRect(Rect::of({2, 2}), blue);
  {
    auto at = ops.pushOffset({10, 0});
    innerCall.add(ops);
  }
  const Call outerCall = outer.stop();
  EXPECT_TRUE(testing::resolve(ops).empty()) << describe(ops);  // nothing shows until added
  {
    auto at = ops.pushOffset({0, 50});
    outerCall.add(ops);
  }
  EXPECT_TRUE(drawsInOrder(ops, {{OpKind::Fill, Rect{{0, 50}, {2, 52}}, blue},
                                 {OpKind::Fill, Rect{{10, 50}, {11, 51}}, red}}));
  EXPECT_EQ(testing::resolve(ops).size(), 2u);
}

TEST(Ops, CallFromAnEarlierFrameAddsNothing) {
  Ops ops;
  auto macro = ops.record();
  ops.fillRect(Rect::of({4, 4}), red);
  const Call old = macro.stop();
  ops.reset();
  ops.fillRect(Rect::of({9, 9}), green);
  old.add(ops);
  const auto all = testing::resolve(ops);
  // A stale call that replayed by position could draw green a second time, so the count matters as
  // well as the colour.
  ASSERT_EQ(all.size(), 1u) << describe(ops);
  EXPECT_EQ(all[0].op.color, green);
}

TEST(Ops, ResetKeepsStorageSoAWarmFrameDoesNotReallocate) {
  Ops ops;
  auto frame = [&] {
    ops.reset();
    for (int i = 0; i < 500; ++i) {
      auto at = ops.pushOffset({i, 0});
      ops.fillRect(Rect::of({1, 1}), red);
      auto path = ops.beginPath().moveTo({0, 0}).lineTo({1, 1}).end();
      ops.strokePath(path, 1, blue);
    }
  };
  frame();
  const Op* first = ops.ops().data();
  const std::size_t count = ops.ops().size();
  frame();
  EXPECT_EQ(ops.ops().data(), first);
  // An equal count shows that the reset emptied the list; otherwise the second frame would append
  // to the first.
  EXPECT_EQ(ops.ops().size(), count);
}

TEST(Ops, PathKeepsItsPointsAndBounds) {
  Ops ops;
  auto path = ops.beginPath()
                  .moveTo({1.5f, 2})
                  .lineTo({10, 2})
                  .quadTo({12, 8}, {10, 9.25f})
                  .cubicTo({8, 10}, {4, 10}, {1.5f, 9})
                  .close()
                  .end();
  ops.fillPath(path, red);
  ASSERT_EQ(ops.verbs(path).size(), 5u);
  // Move and line take one point each, quad two, cubic three and close none, so index 3 is the
  // quad's end point.
  EXPECT_EQ(ops.points(path).size(), 7u);
  EXPECT_EQ(ops.points(path)[3], (PointF{10, 9.25f}));
  // Bounds round outwards (1.5 to 1) and include control points: the quad's curve only reaches x =
  // 11, yet the right edge is 12.
  EXPECT_TRUE(drawsInOrder(ops, {{OpKind::FillPath, Rect{{1, 2}, {12, 10}}, red}}));
}

TEST(Ops, ScopesPopOnceEvenWhenPoppedEarly) {
  Ops ops;
  {
    auto clip = ops.pushClip(Rect::of({10, 10}), 3);
    auto offset = ops.pushOffset({2, 2});
    // The fill lands at (0,0) because the offset has already ended, and leaving the block must not
    // pop it again.
    offset.pop();
    ops.fillRect(Rect::of({1, 1}), red);
  }
  const std::string text = describe(ops);
  EXPECT_EQ(text,
            "Clip (0,0)-(10,10) r=3\n"
            "Fill (0,0)-(1,1) r=0 #FF0000FF\n"
            "PopClip\n");
}

}  // namespace
}  // namespace korvane::gui
