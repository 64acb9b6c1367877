/*
 * Places children inside a parent's constraints and reports the resulting size and baseline to the
 * parent. Inset knows its child's position beforehand, so it draws straight under an offset. Align
 * and Flex learn positions only from measured sizes, so they record each child's ops, work out
 * where it goes and replay the recording under an offset. Flex measures in two passes, rigid
 * children before flexed ones, then places them all in listed order. Offsets last for a C++ scope,
 * hence the small blocks around them.
 */
#include "gui/layout.h"

#include <algorithm>
#include <vector>

namespace korvane::gui {

Dimensions Inset::layout(Context& ctx, WidgetRef widget) const {
  int t = ctx.dp(top), b = ctx.dp(bottom), l = ctx.dp(left), r = ctx.dp(right);
  Constraints c = ctx.constraints;
  c.max.x = std::max(0, c.max.x - l - r);
  c.max.y = std::max(0, c.max.y - t - b);
  // The new maximum has to be computed first: it is the upper bound here, and std::clamp needs
  // that bound to be no lower than 0.
  c.min.x = std::clamp(c.min.x - l - r, 0, c.max.x);
  c.min.y = std::clamp(c.min.y - t - b, 0, c.max.y);
  Context child = ctx.with(c);
  Dimensions d;
  {
    auto offset = ctx.ops->pushOffset({l, t});
    d = widget(child);
  }
  return {ctx.constraints.constrain({d.size.width + l + r, d.size.height + t + b}),
          d.baseline + b};
}

Dimensions Align::layout(Context& ctx, WidgetRef widget) const {
  Context child = ctx;
  if (horizontal != Place::Keep) child.constraints.min.x = 0;
  if (vertical != Place::Keep) child.constraints.min.y = 0;
  auto macro = ctx.ops->record();
  const Dimensions d = widget(child);
  const Call recorded = macro.stop();
  const Size size = ctx.constraints.constrain(d.size);
  // How much of the room the child leaves on one axis goes before it.
  const auto before = [](Place place, int room) {
    switch (place) {
      case Place::Keep:
      case Place::Start: return 0;
      case Place::Middle: return room / 2;
      case Place::End: return room;
    }
    return 0;
  };
  const int roomY = size.height - d.size.height;
  const Point at{before(horizontal, size.width - d.size.width), before(vertical, roomY)};
  {
    auto offset = ctx.ops->pushOffset(at);
    recorded.add(*ctx.ops);
  }
  // roomY - at.y is the room below the child. A child 20 high with baseline 5, in the middle of
  // 40, starts at 10 and reports 5 + 20 - 10 = 15.
  return {size, d.baseline + roomY - at.y};
}

namespace {

// Translates between main/cross and x/y, so Flex is written once for rows and columns.
struct AxisView {
  Axis axis;
  int main(Size s) const { return axis == Axis::Horizontal ? s.width : s.height; }
  int cross(Size s) const { return axis == Axis::Horizontal ? s.height : s.width; }
  Point point(int main, int cross) const {
    return axis == Axis::Horizontal ? Point{main, cross} : Point{cross, main};
  }
  Constraints constraints(int mainMin, int mainMax, int crossMin, int crossMax) const {
    if (axis == Axis::Horizontal) return {{mainMin, crossMin}, {mainMax, crossMax}};
    return {{crossMin, mainMin}, {crossMax, mainMax}};
  }
};

// A measured child waiting for its position, which depends on the sizes of its siblings.
struct Placed {
  Call call;
  Dimensions dims;
};

}  // namespace

Dimensions Flex::layout(Context& ctx, FlexChildren children) const {
  const AxisView ax{axis};
  const Constraints cs = ctx.constraints;
  const int mainMin = ax.main({cs.min.x, cs.min.y}), mainMax = ax.main({cs.max.x, cs.max.y});
  const int crossMin = ax.cross({cs.min.x, cs.min.y}), crossMax = ax.cross({cs.max.x, cs.max.y});

  // A Flex rarely has more than a dozen children; beyond that the heap takes over.
  constexpr std::size_t inlineCount = 16;
  std::array<Placed, inlineCount> inlinePlaced{};
  std::vector<Placed> heapPlaced;
  // Views one of the two stores above, so both must stay in this scope for as long as it is used.
  std::span<Placed> placed;
  if (children.size() <= inlineCount) {
    placed = std::span<Placed>(inlinePlaced).first(children.size());
  } else {
    heapPlaced.resize(children.size());
    placed = heapPlaced;
  }

  int size = 0;
  int remaining = mainMax;
  float totalWeight = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const FlexChild c = children[i];
    if (c.flexed) {
      // Its slot in `placed` stays empty until the second pass, which keeps the listed order.
      totalWeight += c.weight;
      continue;
    }
    Context child = ctx.with(ax.constraints(0, remaining, crossMin, crossMax));
    auto macro = ctx.ops->record();
    Dimensions d = c.widget(child);
    placed[i] = {macro.stop(), d};
    const int sz = ax.main(d.size);
    size += sz;
    remaining = std::max(0, remaining - sz);
  }
  if (weightSum != 0) totalWeight = weightSum;

  // Shares are taken from this fixed total, while `remaining` shrinks and only caps them.
  const int flexTotal = remaining;
  double carry = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const FlexChild c = children[i];
    if (!c.flexed) continue;
    int flexSize = 0;
    if (remaining > 0 && totalWeight > 0) {
      // Three children of weight 1 sharing 100: each share is 33.33, and the carry turns them into
      // 33, 34 and 33.
      const double share = static_cast<double>(flexTotal) * c.weight / totalWeight;
      flexSize = static_cast<int>(std::floor(share + carry + 0.5));
      carry += share - flexSize;
      flexSize = std::min(flexSize, remaining);
    }
    // Minimum equals maximum, so the child is told its exact main size, which is 0 when nothing
    // remains.
    Context child = ctx.with(ax.constraints(flexSize, flexSize, crossMin, crossMax));
    auto macro = ctx.ops->record();
    Dimensions d = c.widget(child);
    placed[i] = {macro.stop(), d};
    const int sz = ax.main(d.size);
    size += sz;
    remaining = std::max(0, remaining - sz);
  }

  int maxCross = crossMin;
  int maxBaseline = 0;  // largest distance from a child's top to its baseline
  for (const Placed& p : placed) {
    maxCross = std::max(maxCross, ax.cross(p.dims.size));
    maxBaseline = std::max(maxBaseline, p.dims.size.height - p.dims.baseline);
  }

  // Measured against the minimum, not the maximum: with a minimum of 0 there is no space to
  // distribute.
  const int space = std::max(0, mainMin - size);
  const int n = static_cast<int>(children.size());
  int before = 0, between = 0, after = 0;
  switch (spacing) {
    case Spacing::End: after = space; break;
    case Spacing::Start: before = space; break;
    case Spacing::Middle: before = space / 2; after = space - before; break;
    case Spacing::Between:
      // A lone child has no gap, and n - 1 would divide by zero.
      if (n > 1) between = space / (n - 1);
      else after = space;
      break;
    case Spacing::Around:
      if (n > 0) {
        // With 10 pixels and 3 children, 1 goes before and 3 into each gap; the 3 left over end up
        // after the last child.
        before = space / (n * 2);
        between = space / n;
      }
      break;
    case Spacing::Evenly:
      before = space / (n + 1);
      between = before;
      break;
  }

  int mainPos = before;
  int lastBaseline = 0;
  for (int i = 0; i < n; ++i) {
    const Dimensions& d = placed[static_cast<std::size_t>(i)].dims;
    int cross = 0;
    switch (alignment) {
      case Alignment::Start: break;
      case Alignment::Middle: cross = (maxCross - ax.cross(d.size)) / 2; break;
      case Alignment::End: cross = maxCross - ax.cross(d.size); break;
      case Alignment::Baseline:
        // The child whose baseline is furthest from its top stays at 0; the others move down to
        // meet it.
        if (axis == Axis::Horizontal) cross = maxBaseline - (d.size.height - d.baseline);
        break;
    }
    {
      auto offset = ctx.ops->pushOffset(ax.point(mainPos, cross));
      placed[static_cast<std::size_t>(i)].call.add(*ctx.ops);
    }
    // Read before mainPos advances, while it is still this child's top; the last child's value
    // remains.
    if (axis == Axis::Vertical) lastBaseline = mainPos + d.size.height - d.baseline;
    mainPos += ax.main(d.size);
    if (i < n - 1) mainPos += between;
  }
  // What integer division left over goes after the last child, so a Flex given a minimum fills
  // it exactly.
  if (spacing == Spacing::Evenly || spacing == Spacing::Around || spacing == Spacing::Between)
    after = std::max(0, mainMin - mainPos);
  mainPos += after;

  const Point p = ax.point(mainPos, maxCross);
  const Size total = cs.constrain({p.x, p.y});
  const int baselineFromTop = axis == Axis::Horizontal ? maxBaseline : lastBaseline;
  // Converted to a distance from the bottom using the clamped height, so extra height forced by
  // the minimum counts as below the baseline.
  return {total, total.height - baselineFromTop};
}

}  // namespace korvane::gui
