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
#include <tuple>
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
// allocating. It must not outlive the widget it refers to. A default one refers to no widget: it
// takes the smallest size it is allowed and draws nothing.
class WidgetRef {
 public:
  WidgetRef() = default;
  template <class W>
    requires(!std::is_same_v<std::remove_cvref_t<W>, WidgetRef>)
  WidgetRef(W& widget)  // implicit: any widget converts
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(widget)))),
        call_([](void* o, std::size_t, Context& ctx) -> Dimensions {
          return (*static_cast<W*>(o))(ctx);
        }) {}
  // The `index`th widget of a family that makes its members when they are laid out:
  // family.member(index, ctx) lays that member out.
  template <class Family>
  static WidgetRef member(Family& family, std::size_t index) {
    WidgetRef ref;
    ref.object_ = std::addressof(family);
    ref.index_ = index;
    ref.call_ = [](void* o, std::size_t i, Context& ctx) -> Dimensions {
      return static_cast<Family*>(o)->member(i, ctx);
    };
    return ref;
  }
  Dimensions operator()(Context& ctx) const { return call_(object_, index_, ctx); }

 private:
  static Dimensions nothing(void*, std::size_t, Context& ctx) {
    return {ctx.constraints.constrain({}), 0};
  }

  void* object_ = nullptr;
  std::size_t index_ = 0;
  Dimensions (*call_)(void*, std::size_t, Context&) = nothing;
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

// The children a Flex lays out, as it reads them: how many there are and the `i`th of them,
// made when asked. A span of FlexChild is one; a listing (below) is another, with no list built.
class FlexChildren {
 public:
  FlexChildren(std::span<FlexChild> list)  // implicit: a list of children converts
      : source_(list.data()), count_(list.size()), at_([](void* s, std::size_t i) {
          return static_cast<FlexChild*>(s)[i];
        }) {}
  // `source.at(i)` makes child i of `count`.
  template <class Source>
  FlexChildren(Source& source, std::size_t count)
      : source_(std::addressof(source)), count_(count), at_([](void* s, std::size_t i) {
          return static_cast<Source*>(s)->at(i);
        }) {}
  std::size_t size() const { return count_; }
  FlexChild operator[](std::size_t i) const { return at_(source_, i); }

 private:
  void* source_;
  std::size_t count_;
  FlexChild (*at_)(void*, std::size_t);
};

// The children of a Flex are listed in its call, in order, each entry one of:
//   rigid(w)                      one rigid child
//   flexed(weight, w)             one flexed child
//   when(shown, entry)            the entry (any of these) when `shown`, else nothing
//   each(items, make)             one rigid child per item, laid out by make(ctx, item); items
//                                 is a contiguous range (held by reference) or a count n, for
//                                 the items 0..n-1
//   each(items, make, gap)        the same with the widget `gap` between two of them
//   flexedEach(items, weight, make)  one flexed child per item, of weight weight(item)
// Widgets, `make`, `weight` and `gap` are held by value, so a temporary lambda is safe to pass.
// Listing allocates nothing and keeps nothing per child: the Flex asks the entries for child i
// as it reaches it, and `each` makes its widget only as the Flex lays it out. (The Flex's own
// scratch for its children goes to the heap past 16 of them.)
//
// Each entry tells how many children it adds (count) and makes its kth (at).
template <class W>
struct RigidChild {
  W widget;
  std::size_t count() const { return 1; }
  FlexChild at(std::size_t) { return {false, 0, WidgetRef(widget)}; }
};
template <class W>
struct FlexedChild {
  float weight;
  W widget;
  std::size_t count() const { return 1; }
  FlexChild at(std::size_t) { return {true, weight, WidgetRef(widget)}; }
};

template <class Entry>
struct ShownChild {
  bool shown;
  Entry entry;
  std::size_t count() const { return shown ? entry.count() : 0; }
  FlexChild at(std::size_t k) { return entry.at(k); }
};

// No gap between the children of an `each`.
struct NoGap {
  Dimensions operator()(Context&) const { return {}; }
};
// No weight: the children of an `each` are rigid.
struct NoWeight {};

template <class Items, class Make, class Gap, class Weight>
struct EachChild {
  Items items;  // a std::span, or a count standing for the indices 0..n-1
  Make make;
  [[no_unique_address]] Gap gap;
  [[no_unique_address]] Weight weight;

  static constexpr bool gapped = !std::is_same_v<Gap, NoGap>;

  std::size_t size() const {
    if constexpr (std::is_integral_v<Items>) return items;
    else return items.size();
  }
  decltype(auto) item(std::size_t i) const {
    if constexpr (std::is_integral_v<Items>) return i;
    else return items[i];
  }
  std::size_t count() const {
    const std::size_t n = size();
    return gapped && n > 0 ? 2 * n - 1 : n;
  }
  // Child k: an item, or with a gap, item k/2 at even k and the gap (rigid) at odd k.
  FlexChild at(std::size_t k) {
    FlexChild child{false, 0, WidgetRef::member(*this, k)};
    if constexpr (!std::is_same_v<Weight, NoWeight>) {
      if (!gapped || k % 2 == 0) {
        child.flexed = true;
        child.weight = static_cast<float>(weight(item(gapped ? k / 2 : k)));
      }
    }
    return child;
  }
  Dimensions member(std::size_t k, Context& ctx) {
    if constexpr (gapped) {
      if (k % 2 == 1) return gap(ctx);
      return make(ctx, item(k / 2));
    } else {
      return make(ctx, item(k));
    }
  }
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
template <class Entry>
ShownChild<std::decay_t<Entry>> when(bool shown, Entry&& entry) {
  return {shown, std::forward<Entry>(entry)};
}

namespace detail {
// The items of an `each`: a count as it is, a contiguous range as a span over it.
template <class Items>
auto eachItems(Items&& items) {
  if constexpr (std::is_integral_v<std::remove_cvref_t<Items>>) {
    return static_cast<std::size_t>(items);
  } else {
    return std::span(items);
  }
}
}  // namespace detail

template <class Items, class Make>
auto each(Items&& items, Make&& make) {
  using List = decltype(detail::eachItems(std::forward<Items>(items)));
  return EachChild<List, std::decay_t<Make>, NoGap, NoWeight>{
      detail::eachItems(std::forward<Items>(items)), std::forward<Make>(make), {}, {}};
}
template <class Items, class Make, class Gap>
auto each(Items&& items, Make&& make, Gap&& gap) {
  using List = decltype(detail::eachItems(std::forward<Items>(items)));
  return EachChild<List, std::decay_t<Make>, std::decay_t<Gap>, NoWeight>{
      detail::eachItems(std::forward<Items>(items)), std::forward<Make>(make),
      std::forward<Gap>(gap), {}};
}
template <class Items, class Weight, class Make>
auto flexedEach(Items&& items, Weight&& weight, Make&& make) {
  using List = decltype(detail::eachItems(std::forward<Items>(items)));
  return EachChild<List, std::decay_t<Make>, NoGap, std::decay_t<Weight>>{
      detail::eachItems(std::forward<Items>(items)), std::forward<Make>(make), {},
      std::forward<Weight>(weight)};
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

  Dimensions layout(Context& ctx, FlexChildren children) const;
  Dimensions layout(Context& ctx, std::span<FlexChild> children) const {
    return layout(ctx, FlexChildren(children));
  }

  // The children as listed above.
  template <class... Entries>
    requires(!(std::is_convertible_v<Entries, std::span<FlexChild>> || ...))
  Dimensions layout(Context& ctx, Entries&&... entries) const {
    Listing<std::remove_reference_t<Entries>...> listing{{entries...}, {entries.count()...}};
    return layout(ctx, FlexChildren(listing, (entries.count() + ... + 0)));
  }

 private:
  // The entries of one call and how many children each adds; child i is found by walking them.
  template <class... Entries>
  struct Listing {
    std::tuple<Entries&...> entries;
    std::array<std::size_t, sizeof...(Entries)> counts;

    FlexChild at(std::size_t i) {
      FlexChild found;
      [&]<std::size_t... E>(std::index_sequence<E...>) {
        (void)((i < counts[E] ? (found = std::get<E>(entries).at(i), true)
                              : (i -= counts[E], false)) ||
               ...);
      }(std::index_sequence_for<Entries...>{});
      return found;
    }
  };
};

// Where Align puts its child on one axis.
enum class Place : std::uint8_t {
  Keep,    // the child gets this axis's constraints as they are and is not moved
  Start,   // the minimum is lowered to 0 and the child sits at the start of the room
  Middle,  // ... in the middle of it (half the room before it, rounded down)
  End,     // ... at its end
};

// Align: one child placed within the minimum size it is given.
//   1. The child is laid out with the minimum lowered to 0 on each axis that is not Keep.
//   2. The size is the child's, clamped to the constraints (so at least the minimum).
//   3. On each axis that is not Keep, the room the child leaves goes before it by the Place:
//      none at Start, half (rounded down) at Middle, all at End.
//   4. The baseline is the child's plus the room left below it.
struct Align {
  Place horizontal = Place::Middle;
  Place vertical = Place::Middle;

  // Centred on both axes.
  static constexpr Align center() { return {}; }
  Dimensions layout(Context& ctx, WidgetRef widget) const;
  template <class W>
  Dimensions operator()(Context& ctx, W&& widget) const {
    return layout(ctx, WidgetRef(widget));
  }
};

}  // namespace korvane::gui
