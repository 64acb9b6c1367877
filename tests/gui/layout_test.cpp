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

// Rigid children listed with conditional ones and one per item (with gaps between), then a
// flexed child that takes what is left: each case says which are shown and what each child got.
struct ListingCase {
  const char* name;
  int width;
  bool lead, tail;           // the conditional first child (10 wide) and last child (flexed)
  std::vector<int> items;    // one rigid child per item, as wide as the item, 5 px apart
  std::vector<std::pair<int, int>> want;  // (x, width) per child that draws
};

std::vector<ListingCase> listingCases() {
  std::vector<ListingCase> cases = {
      {"all shown", 100, true, true, {4, 6}, {{0, 10}, {10, 4}, {19, 6}, {25, 75}}},
      {"lead left out", 100, false, true, {4, 6}, {{0, 4}, {9, 6}, {15, 85}}},
      {"one item, no gap", 100, true, false, {7}, {{0, 10}, {10, 7}}},
      {"no items", 100, true, true, {}, {{0, 10}, {10, 90}}},
      {"nothing", 100, false, false, {}, {}},
  };
  // 20 items make 41 children, more than the Flex keeps on the stack.
  ListingCase many{"41 children", 300, true, true, std::vector<int>(20, 2), {{0, 10}}};
  for (int k = 0; k < 20; ++k) many.want.emplace_back(10 + 7 * k, 2);
  many.want.emplace_back(145, 155);
  cases.push_back(many);
  return cases;
}

TEST(FlexListing, ConditionalAndPerItemChildrenLandInOrder) {
  for (const ListingCase& c : listingCases()) {
    SCOPED_TRACE(c.name);
    Frame f({c.width, 10});
    const Dimensions d = Flex{}.layout(
        f.ctx, when(c.lead, rigid(Fixed{{10, 10}})),
        each(c.items, [](Context& ctx, int width) { return Fixed{{width, 10}}(ctx); },
             Spacer{.width = 5}),
        when(c.tail, flexed(1, Fixed{{1000, 10}})));
    EXPECT_EQ(d.size, (Size{c.width, 10}));
    EXPECT_EQ(placements(f.ops, Axis::Horizontal), c.want) << describe(f.ops);
  }
}

TEST(FlexListing, LeftOutChildrenTakeNoShareOfTheSpacing) {
  // Between three children the free space splits in two; with the middle one left out, the
  // remaining two go to the ends.
  for (const bool middle : {true, false}) {
    SCOPED_TRACE(middle);
    Frame f({100, 10});
    Flex{.spacing = Spacing::Between}.layout(f.ctx, rigid(Fixed{{10, 10}}),
                                             when(middle, rigid(Fixed{{10, 10}})),
                                             rigid(Fixed{{10, 10}}));
    const std::vector<std::pair<int, int>> want =
        middle ? std::vector<std::pair<int, int>>{{0, 10}, {45, 10}, {90, 10}}
               : std::vector<std::pair<int, int>>{{0, 10}, {90, 10}};
    EXPECT_EQ(placements(f.ops, Axis::Horizontal), want) << describe(f.ops);
  }
}

TEST(FlexListing, PerIndexChildrenAndFlexedChildrenWeightedByItem) {
  // Rigid children by index (index i is 10 × (i + 1) tall), then flexed ones weighted 1:3 by
  // their items, in a 200 px column.
  Frame f({20, 200});
  const std::array<float, 2> weights{1, 3};
  std::vector<Constraints> seen(2);
  Flex{.axis = Axis::Vertical}.layout(
      f.ctx,
      each(3, [](Context& ctx, std::size_t i) {
        return Fixed{{20, 10 * static_cast<int>(i + 1)}}(ctx);
      }),
      flexedEach(
          weights, [](float w) { return w; },
          [&](Context& ctx, const float& w) {
            return Fixed{{20, 1000}, 0, {}, &seen[&w - weights.data()]}(ctx);
          }));
  EXPECT_EQ(placements(f.ops, Axis::Vertical),
            (std::vector<std::pair<int, int>>{{0, 10}, {10, 20}, {30, 30}, {60, 35}, {95, 105}}))
      << describe(f.ops);
  EXPECT_EQ(seen[0], (Constraints{{20, 35}, {20, 35}}));
  EXPECT_EQ(seen[1], (Constraints{{20, 105}, {20, 105}}));
}

struct AlignCase {
  const char* name;
  Place horizontal, vertical;
  Constraints constraints;
  Rect want;              // where the 20×10 child (baseline 2) draws
  Size size;
  int baseline;
  Point childMin;         // the minimum the child was given
};

TEST(Align, PlacesTheChildInTheRoomOfTheMinimum) {
  const Constraints exact = Constraints::exact({100, 41});
  const AlignCase cases[] = {
      // Odd room rounds toward the start: (41 - 10) / 2 = 15 above, 16 below.
      {"centre", Place::Middle, Place::Middle, exact, {{40, 15}, {60, 25}}, {100, 41}, 18, {0, 0}},
      {"start", Place::Start, Place::Start, exact, {{0, 0}, {20, 10}}, {100, 41}, 33, {0, 0}},
      {"end", Place::End, Place::End, exact, {{80, 31}, {100, 41}}, {100, 41}, 2, {0, 0}},
      // Keep passes the minimum on: the child stretches across and is not moved.
      {"keep across, middle down", Place::Keep, Place::Middle, exact, {{0, 15}, {100, 25}},
       {100, 41}, 18, {100, 0}},
      // No minimum: no room, the size is the child's own.
      {"loose", Place::Middle, Place::End, Constraints::loose({100, 41}), {{0, 0}, {20, 10}},
       {20, 10}, 2, {0, 0}},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f({100, 41});
    f.ctx.constraints = c.constraints;
    Constraints seen;
    const Dimensions d =
        Align{.horizontal = c.horizontal, .vertical = c.vertical}(f.ctx, Fixed{{20, 10}, 2, {}, &seen});
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.baseline, c.baseline);
    EXPECT_EQ(seen.min, c.childMin);
    EXPECT_EQ(seen.max, c.constraints.max);
    EXPECT_TRUE(testing::drawsInOrder(f.ops, {{OpKind::Fill, c.want}}));
  }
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
