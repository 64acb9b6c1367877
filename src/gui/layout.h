#pragma once
// Layout.
//
// The contract, stated once for every layout here and in the units built on them:
//   - Constraints go down: a parent calls its child with a Context whose `constraints` say the
//     smallest and largest size (in whole device pixels) the child may take.
//   - Sizes come up: the child returns its Dimensions, a size within those constraints (and the
//     baseline of its text, if any).
//   - The parent positions the child: the child draws at its own (0, 0); the parent moves it with
//     an offset, usually after it has measured it (record, measure, then add under an offset).
// A widget is any callable `Dimensions(Context&)`. Lengths are Dp and text sizes Sp, turned into
// pixels only by ctx.dp / ctx.sp: round(v × pixels-per-dp), each value on its own.
//
// Widgets receive the Context by reference and may change its constraints; layouts always hand a
// child its own copy, so a child's changes never leak to its siblings.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "gui/geometry.h"
#include "gui/ops.h"

namespace korvane::gui {

struct PointerEvent;
struct KeyPress;

struct Constraints {
  // Stands for an unbounded maximum (the height a scrolling list gives its items). Large enough
  // for any window, small enough that sums of a few of them do not overflow.
  static constexpr int infinity = 1 << 24;

  Point min, max;

  static constexpr Constraints exact(Size s) {
    return {{s.width, s.height}, {s.width, s.height}};
  }
  static constexpr Constraints loose(Size s) { return {{0, 0}, {s.width, s.height}}; }
  // The size nearest to `s` that satisfies these constraints.
  constexpr Size constrain(Size s) const {
    return {std::clamp(s.width, min.x, std::max(min.x, max.x)),
            std::clamp(s.height, min.y, std::max(min.y, max.y))};
  }
  friend constexpr bool operator==(Constraints, Constraints) = default;
};

struct Dimensions {
  Size size;
  // Distance from the bottom edge up to the baseline of the first line of text (0: no text, the
  // bottom edge stands in for it). Measured from the bottom so that padding above text leaves it
  // unchanged.
  int baseline = 0;
  friend constexpr bool operator==(Dimensions, Dimensions) = default;
};

struct Context {
  Constraints constraints;
  float pxPerDp = 1;
  float pxPerSp = 1;
  Ops* ops = nullptr;
  // Key presses since the previous frame, in order; nothing takes them but the frame driver.
  std::span<const KeyPress> keys;

  int dp(Dp v) const { return static_cast<int>(std::lround(v * pxPerDp)); }
  int sp(Sp v) const { return static_cast<int>(std::lround(v * pxPerSp)); }
  // A copy of this context with other constraints: how parents call children.
  Context with(Constraints c) const {
    Context child = *this;
    child.constraints = c;
    return child;
  }
};

// A non-owning reference to a widget, for layouts that take children of any type without
// allocating. It must not outlive the widget it refers to.
class WidgetRef {
 public:
  template <class W>
    requires(!std::is_same_v<std::remove_cvref_t<W>, WidgetRef>)
  WidgetRef(W& widget)  // implicit: any widget converts
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(widget)))),
        call_([](void* o, Context& ctx) -> Dimensions { return (*static_cast<W*>(o))(ctx); }) {}
  Dimensions operator()(Context& ctx) const { return call_(object_, ctx); }

 private:
  void* object_;
  Dimensions (*call_)(void*, Context&);
};

// Lays `widget` out with the minimum width raised to the maximum, so it spans all it is given.
template <class W>
Dimensions fullWidth(Context& ctx, W&& widget) {
  Context child = ctx;
  child.constraints.min.x = child.constraints.max.x;
  return widget(child);
}

// Measure, paint behind, replay: the one way a block puts a background behind content whose size
// it does not know before laying it out.
//   1. Lay `content` out with `ctx`, its ops held back in a recording.
//   2. Call paint(ctx, size) with the size the content took; it draws the background.
//   3. Add the recording over the background. When paint returns something (a clip scope), the
//      content is added while that is still alive, so the content is drawn inside it.
// Returns the content's dimensions.
template <class Content, class Paint>
Dimensions paintBehind(Context& ctx, Content&& content, Paint&& paint) {
  auto macro = ctx.ops->record();
  const Dimensions d = content(ctx);
  const Call recorded = macro.stop();
  if constexpr (std::is_void_v<std::invoke_result_t<Paint&, Context&, Size>>) {
    paint(ctx, d.size);
    recorded.add(*ctx.ops);
  } else {
    auto held = paint(ctx, d.size);
    recorded.add(*ctx.ops);
  }
  return d;
}

// A fixed empty space, e.g. Spacer{.height = 12}; clamped to the constraints.
struct Spacer {
  Dp width = 0, height = 0;
  Dimensions operator()(Context& ctx) const {
    return {ctx.constraints.constrain({ctx.dp(width), ctx.dp(height)}), 0};
  }
};

// Inset: padding around a widget.
//   1. Convert each side to pixels.
//   2. Shrink the maximum by left+right and top+bottom (not below 0) and the minimum by the same
//      (not below 0, not above the new maximum).
//   3. Lay the widget out with those constraints under an offset of (left, top).
//   4. The size is the widget's plus the sides, clamped to the original constraints; the baseline
//      moves up by the bottom side.
struct Inset {
  Dp top = 0, bottom = 0, left = 0, right = 0;

  static constexpr Inset uniform(Dp v) { return {v, v, v, v}; }
  Dimensions layout(Context& ctx, WidgetRef widget) const;
  template <class W>
  Dimensions operator()(Context& ctx, W&& widget) const {
    return layout(ctx, WidgetRef(widget));
  }
};

enum class Axis : std::uint8_t { Horizontal, Vertical };

// Where the free main-axis space of a Flex goes.
enum class Spacing : std::uint8_t {
  End,      // all after the children (the default)
  Start,    // all before them
  Middle,   // half before, half after
  Between,  // between the children only
  Around,   // half a share at each end, a full share between children
  Evenly,   // equal shares before, between and after
};

// How children are placed across the axis.
enum class Alignment : std::uint8_t { Start, Middle, End, Baseline };

struct FlexChild {
  bool flexed = false;
  float weight = 0;
  WidgetRef widget;
};

template <class W>
struct RigidChild {
  W widget;
};
template <class W>
struct FlexedChild {
  float weight;
  W widget;
};

// A rigid child takes the size it wants; a flexed child gets its weight's share of what the rigid
// ones leave. Both hold the widget by value, so a temporary lambda is safe to pass.
template <class W>
RigidChild<std::decay_t<W>> rigid(W&& widget) {
  return {std::forward<W>(widget)};
}
template <class W>
FlexedChild<std::decay_t<W>> flexed(float weight, W&& widget) {
  return {weight, std::forward<W>(widget)};
}

// Flex: a row (Horizontal) or column (Vertical) of rigid and flexed children.
//   1. Rigid children, in order: each is laid out with main-axis constraints 0..remaining (what
//      the earlier ones left of the maximum) and the Flex's own cross-axis constraints; its size
//      is subtracted from remaining (not below 0).
//   2. Flexed children, in order, share what the rigid ones left (the flex total) by weight
//      (weightSum if set, else the sum of the weights): each child's exact main size is
//      round(total × weight / weightSum + carry), where carry is the rounding error left by the
//      earlier flexed children, so the shares add up to the whole total and no pixel is lost;
//      a share is capped at what is still remaining.
//   3. The cross size is the largest child cross size, at least the minimum cross constraint.
//   4. Free space is the main-axis minimum less the children's total (0 if negative); it is
//      placed by `spacing` (integer division; leftover pixels stay at the end).
//   5. Each child is added at its main position and its cross position from `alignment`
//      (Baseline lines up the children's baselines in a horizontal Flex; in a vertical one it is
//      Start).
//   6. The size is (main total with spacing, cross size) clamped to the constraints; the baseline
//      is that of the lowest-reaching baseline row (horizontal) or of the last child (vertical).
struct Flex {
  Axis axis = Axis::Horizontal;
  Spacing spacing = Spacing::End;
  Alignment alignment = Alignment::Start;
  float weightSum = 0;

  Dimensions layout(Context& ctx, std::span<FlexChild> children) const;

  template <class... Children>
    requires(!(std::is_convertible_v<Children, std::span<FlexChild>> || ...))
  Dimensions layout(Context& ctx, Children&&... children) const {
    std::array<FlexChild, sizeof...(Children)> list{toChild(children)...};
    return layout(ctx, std::span<FlexChild>(list));
  }

 private:
  template <class W>
  static FlexChild toChild(RigidChild<W>& c) {
    return {false, 0, WidgetRef(c.widget)};
  }
  template <class W>
  static FlexChild toChild(FlexedChild<W>& c) {
    return {true, c.weight, WidgetRef(c.widget)};
  }
};

}  // namespace korvane::gui
