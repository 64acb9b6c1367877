#include <gtest/gtest.h>

#include "gui/layout.h"
#include "support.h"

namespace korvane::gui {
namespace {

using testing::Fixed;
using testing::Frame;

// Each child's main-axis start and size, from the fills the fake children draw.
std::vector<std::pair<int, int>> placements(const Ops& ops, Axis axis) {
  std::vector<std::pair<int, int>> out;
  for (const auto& r : testing::ofKind(ops, OpKind::Fill)) {
    if (axis == Axis::Horizontal) out.emplace_back(r.rect.min.x, r.rect.width());
    else out.emplace_back(r.rect.min.y, r.rect.height());
  }
  return out;
}

struct ChildSpec {
  bool flexed;
  float weightOrWidth;  // weight when flexed, wanted width when rigid
};

struct DistributionCase {
  const char* name;
  int width;
  float weightSum;
  std::vector<ChildSpec> children;
  std::vector<std::pair<int, int>> want;  // (x, width) per child
};

TEST(Flex, RigidFirstThenFlexedShareTheRestWithoutLosingPixels) {
  const DistributionCase cases[] = {
      {"thirds of 100", 100, 0, {{true, 1}, {true, 1}, {true, 1}}, {{0, 33}, {33, 34}, {67, 33}}},
      {"thirds of 7", 7, 0, {{true, 1}, {true, 1}, {true, 1}}, {{0, 2}, {2, 3}, {5, 2}}},
      {"rigid then 1:3", 100, 0, {{false, 30}, {true, 1}, {true, 3}}, {{0, 30}, {30, 18}, {48, 52}}},
      {"flexed before rigid", 100, 0, {{true, 1}, {false, 30}}, {{0, 70}, {70, 30}}},
      {"rigid overflow", 50, 0, {{false, 40}, {false, 40}, {true, 1}}, {{0, 40}, {40, 10}, {50, 0}}},
      {"weight sum", 100, 4, {{true, 1}}, {{0, 25}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f({c.width, 20});
    std::vector<Fixed> widgets;
    for (const auto& spec : c.children)
      widgets.push_back(Fixed{{spec.flexed ? 1000 : static_cast<int>(spec.weightOrWidth), 20}});
    std::vector<FlexChild> children;
    for (std::size_t i = 0; i < widgets.size(); ++i)
      children.push_back({c.children[i].flexed, c.children[i].flexed ? c.children[i].weightOrWidth : 0,
                          WidgetRef(widgets[i])});
    const Dimensions d = Flex{.weightSum = c.weightSum}.layout(f.ctx, children);
    EXPECT_EQ(d.size, (Size{c.width, 20}));
    EXPECT_EQ(placements(f.ops, Axis::Horizontal), c.want) << describe(f.ops);
  }
}

TEST(Flex, SpacingPlacesTheFreeSpace) {
  const std::pair<Spacing, std::vector<int>> cases[] = {
      {Spacing::End, {0, 10, 20}},     {Spacing::Start, {70, 80, 90}},
      {Spacing::Middle, {35, 45, 55}}, {Spacing::Between, {0, 45, 90}},
      {Spacing::Around, {11, 44, 77}}, {Spacing::Evenly, {17, 44, 71}},
  };
  for (const auto& [spacing, xs] : cases) {
    SCOPED_TRACE(static_cast<int>(spacing));
    Frame f({100, 10});
    const Dimensions d = Flex{.spacing = spacing}.layout(
        f.ctx, rigid(Fixed{{10, 10}}), rigid(Fixed{{10, 10}}), rigid(Fixed{{10, 10}}));
    EXPECT_EQ(d.size, (Size{100, 10}));
    std::vector<int> got;
    for (auto [x, w] : placements(f.ops, Axis::Horizontal)) got.push_back(x);
    EXPECT_EQ(got, xs) << describe(f.ops);
  }
}

TEST(Flex, CrossAxisAlignment) {
  // Children 10 tall (baseline 2 up from the bottom) and 20 tall (baseline 5) in a row that may
  // be up to 40 px tall: the row is as tall as its tallest child.
  const std::pair<Alignment, std::vector<int>> cases[] = {
      {Alignment::Start, {0, 0}},
      {Alignment::Middle, {5, 0}},
      {Alignment::End, {10, 0}},
      {Alignment::Baseline, {7, 0}},
  };
  for (const auto& [alignment, ys] : cases) {
    SCOPED_TRACE(static_cast<int>(alignment));
    Frame f({100, 40});
    f.ctx.constraints.min = {0, 0};
    Flex{.alignment = alignment}.layout(f.ctx, rigid(Fixed{{10, 10}, 2}), rigid(Fixed{{10, 20}, 5}));
    std::vector<int> got;
    for (const auto& r : testing::ofKind(f.ops, OpKind::Fill)) got.push_back(r.rect.min.y);
    EXPECT_EQ(got, ys) << describe(f.ops);
  }
}

TEST(Flex, MinimumCrossSizeReachesTheChildren) {
  Frame f({100, 40});
  f.ctx.constraints.min.x = 0;
  Flex{.alignment = Alignment::Middle}.layout(f.ctx, rigid(Fixed{{10, 10}}));
  EXPECT_TRUE(testing::drawsInOrder(f.ops, {{OpKind::Fill, Rect{{0, 0}, {10, 40}}}}));
}

TEST(Flex, BaselineRowReportsTheSharedBaseline) {
  Frame f({100, 40});
  f.ctx.constraints.min = {0, 0};
  const Dimensions d = Flex{.alignment = Alignment::Baseline}.layout(
      f.ctx, rigid(Fixed{{10, 10}, 2}), rigid(Fixed{{10, 20}, 5}));
  // Tallest reach below the shared baseline is the first child's 2 px, placed at 7..17.
  EXPECT_EQ(d.size, (Size{20, 20}));
  EXPECT_EQ(d.baseline, 5);
}

TEST(Flex, ColumnGivesRigidChildrenLooseAndFlexedChildrenExactHeights) {
  Frame f({200, 100});
  Constraints rigidSeen, flexedSeen;
  Flex{.axis = Axis::Vertical}.layout(f.ctx, rigid(Fixed{{200, 20}, 0, {}, &rigidSeen}),
                                      rigid(Spacer{.height = 12}),
                                      flexed(1, Fixed{{5, 5}, 0, {}, &flexedSeen}));
  EXPECT_EQ(rigidSeen, (Constraints{{200, 0}, {200, 100}}));
  EXPECT_EQ(flexedSeen, (Constraints{{200, 68}, {200, 68}}));
  EXPECT_EQ(placements(f.ops, Axis::Vertical), (std::vector<std::pair<int, int>>{{0, 20}, {32, 68}}));
}

TEST(Inset, ShrinksConstraintsOffsetsChildAndGrowsSize) {
  Frame f({100, 60}, 2);  // dp → px doubles
  f.ctx.constraints.min = {50, 30};
  Constraints seen;
  const Dimensions d =
      Inset{.top = 1, .bottom = 2, .left = 3, .right = 4}(f.ctx, Fixed{{10, 10}, 1, {}, &seen});
  EXPECT_EQ(seen, (Constraints{{36, 24}, {86, 54}}));
  EXPECT_EQ(d.size, (Size{50, 30}));  // 24×16 raised to the minimum
  EXPECT_EQ(d.baseline, 5);          // 1 + bottom 4
  EXPECT_TRUE(testing::drawsInOrder(f.ops, {{OpKind::Fill, Rect{{6, 2}, {42, 26}}}}));
}

TEST(Inset, LargerThanTheSpaceLeavesNothingNegative) {
  Frame f({10, 10});
  Constraints seen;
  const Dimensions d = Inset::uniform(8)(f.ctx, Fixed{{5, 5}, 0, {}, &seen});
  EXPECT_EQ(seen, (Constraints{{0, 0}, {0, 0}}));
  EXPECT_EQ(d.size, (Size{10, 10}));
}

TEST(Layout, DpRoundsEachValueOnItsOwn) {
  Frame f({1, 1}, 1.25f);
  EXPECT_EQ(f.ctx.dp(10), 13);  // 12.5 → 13
  EXPECT_EQ(f.ctx.dp(6), 8);    // 7.5 → 8
  EXPECT_EQ(f.ctx.dp(2) * 2, 6);  // two 2 dp lengths are 6 px, not dp(4) = 5
  EXPECT_EQ(f.ctx.dp(4), 5);
}

TEST(Layout, FullWidthMakesARowWithSpacingBetweenSpanTheWidth) {
  Frame f({300, 20});
  f.ctx.constraints.min = {0, 0};
  const Dimensions d = fullWidth(f.ctx, [](Context& ctx) {
    return Flex{.spacing = Spacing::Between}.layout(ctx, rigid(Fixed{{40, 10}}), rigid(Fixed{{30, 10}}));
  });
  EXPECT_EQ(d.size.width, 300);
  EXPECT_EQ(placements(f.ops, Axis::Horizontal), (std::vector<std::pair<int, int>>{{0, 40}, {270, 30}}));
}

}  // namespace
}  // namespace korvane::gui
