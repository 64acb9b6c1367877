#pragma once
// The vertical scrolling list with lazy layout and its scrollbar.
//
// List::layout, given the item count and a function that lays out item i:
//   1. Reserve a strip 10 dp wide along the right edge for the scrollbar, always; each item is
//      given the remaining width as both its minimum and maximum width, and an unbounded height.
//   2. Apply the scrolling received since the last frame (wheel, indicator drag) to the
//      position: first visible item, and how many pixels of it are scrolled off the top.
//   3. Lay out the first item; while the offset is negative, lay out the items before it and
//      move the position up; while the offset is past the whole first item, move it down.
//   4. Lay out following items until the visible area is filled or the items run out.
//   5. If the last item ends above the bottom of the area, scroll back up (laying out earlier
//      items) until it ends at the bottom or the first item is at the top. Steps 3 to 5 decide
//      what is drawn; `position` takes it over only in a frame the user scrolled in, so content
//      that is short for a while (or a window made taller) leaves the stored position as it was.
//   6. Emit the laid-out items one under the other, clipped to the area. Items that were not
//      needed to fill the area are never laid out.
//   7. If the content is taller than the area, draw the indicator in the strip: 6 dp thick with
//      2 dp free on every side, corner radius 3 dp, at least 38 dp long, its length and place
//      the visible share of the content (estimated from the laid-out items' average height), in
//      the caller's `indicator` colour at alpha 150, 200 while hovered or dragged. No track.
// The size is the full maximum width and the area's height.
#include <vector>

#include "common/color.h"
#include "gui/input.h"

namespace korvane::gui {

// Where the user scrolled to. Drawing clamps it to the content; it is stored as the user left it.
struct ListPosition {
  int first = 0;   // index of the first visible item
  int offset = 0;  // pixels of it scrolled off the top
  friend constexpr bool operator==(ListPosition, ListPosition) = default;
};

// Scrollbar geometry, in dp.
struct ScrollbarStyle {
  Dp strip = 10;
  Dp thickness = 6;
  Dp margin = 2;
  Dp radius = 3;
  Dp minLength = 38;
  std::uint8_t alpha = 150;
  std::uint8_t hoverAlpha = 200;
};

class List {
 public:
  ListPosition position;
  ScrollbarStyle scrollbar;
  // Wheel distance for one notch, in dp.
  static constexpr Dp wheelStep = 48;

  // `indicator` is the scrollbar's colour (its alpha replaced as told above).
  template <class ItemFn>
  Dimensions layout(Context& ctx, Color indicator, int count, ItemFn&& item) {
    return layoutItems(ctx, indicator, count, [](void* fn, Context& c, int i) -> Dimensions {
      return (*static_cast<std::remove_reference_t<ItemFn>*>(fn))(c, i);
    }, const_cast<void*>(static_cast<const void*>(std::addressof(item))));
  }

  // Scrolls by `pixels` (positive: towards the end) at the next layout, as the wheel does.
  void scrollBy(float pixels) { wheel_.pending += pixels; }
  // Scrolls by `pages` of the visible height at the next layout; a page keeps one wheel step of
  // the previous view in sight, so reading goes on from where it was.
  void scrollPages(float pages) { pages_ += pages; }
  bool dragging() const { return handle_.dragging; }

 private:
  using ItemCall = Dimensions (*)(void*, Context&, int);
  Dimensions layoutItems(Context& ctx, Color indicator, int count, ItemCall call, void* fn);

  struct Wheel final : PointerTarget {
    float pending = 0;
    void pointer(const PointerEvent& event, Rect area) override;
  };
  struct Handle final : PointerTarget {
    bool hovered = false, dragging = false;
    float lastY = 0;
    float pending = 0;          // content pixels
    float contentPerPixel = 1;  // content moved by one pixel of indicator travel
    void pointer(const PointerEvent& event, Rect area) override;
  };
  struct Laid {
    int index;
    Call call;
    int height;
  };

  Wheel wheel_;
  Handle handle_;
  // `position` as the last layout left it, and what that layout drew.
  ListPosition stored_, shown_;
  float pages_ = 0;
  // This frame's laid-out items; storage reused from frame to frame.
  std::vector<Laid> before_, items_;
};

}  // namespace korvane::gui
