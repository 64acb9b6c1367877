#include "gui/list.h"

#include <algorithm>
#include <cmath>

namespace korvane::gui {

void List::Wheel::pointer(const PointerEvent& event, Rect) {
  if (event.kind == PointerKind::Scroll) pending += event.scroll.y;
}

void List::Handle::pointer(const PointerEvent& event, Rect) {
  switch (event.kind) {
    case PointerKind::Enter: hovered = true; break;
    case PointerKind::Leave: hovered = false; break;
    case PointerKind::Press:
      dragging = true;
      lastY = event.position.y;
      break;
    case PointerKind::Move:
      if (dragging) {
        pending += (event.position.y - lastY) * contentPerPixel;
        lastY = event.position.y;
      }
      break;
    case PointerKind::Release:
    case PointerKind::Cancel: dragging = false; break;
    default: break;
  }
}

Dimensions List::layoutItems(Context& ctx, Color indicatorColor, int count, ItemCall call, void* fn) {
  const int width = std::max(0, ctx.constraints.max.x);
  const int viewHeight = std::max(0, ctx.constraints.max.y);
  const int strip = ctx.dp(scrollbar.strip);
  const int itemWidth = std::max(0, width - strip);
  const Size size = ctx.constraints.constrain({width, viewHeight});

  // Whole pixels move now; the fraction waits for the next frame.
  const int page = std::max(0, viewHeight - ctx.dp(wheelStep));
  const float scrolled = wheel_.pending + handle_.pending + pages_ * static_cast<float>(page);
  pages_ = 0;
  const int move = static_cast<int>(std::trunc(scrolled));
  wheel_.pending = 0;
  handle_.pending = scrolled - static_cast<float>(move);

  items_.clear();
  before_.clear();
  if (count <= 0) {
    ctx.ops->hitArea(Rect::of(size), &wheel_, HitKind::Scroll);
    return {size, 0};
  }

  const Context itemCtx = ctx.with({{itemWidth, 0}, {itemWidth, Constraints::infinity}});
  auto layItem = [&](int index) {
    Context c = itemCtx;
    auto macro = ctx.ops->record();
    const Dimensions d = call(fn, c, index);
    return Laid{index, macro.stop(), d.size.height};
  };

  // The laid-out items are before_ (reversed: items above the first one laid out, nearest
  // first) followed by items_. Two vectors, so adding above never shifts what is below.
  auto front = [&]() -> const Laid& { return before_.empty() ? items_.front() : before_.back(); };
  auto back = [&]() -> const Laid& { return items_.empty() ? before_.front() : items_.back(); };
  auto popFront = [&] {
    if (!before_.empty()) before_.pop_back();
    else items_.erase(items_.begin());
  };
  auto empty = [&] { return before_.empty() && items_.empty(); };

  // The stored position moves only when the user scrolls. Content that got shorter for a while
  // (the waiting cards after a server switch, a taller window) is drawn clamped, and the view is
  // back where it was once the content is long enough again. A scroll starts from what was on
  // the screen, unless the position was set from outside since.
  const ListPosition from = move != 0 && position == stored_ ? shown_ : position;
  int offset = from.offset + move;
  items_.push_back(layItem(std::clamp(from.first, 0, count - 1)));
  // Step 3: up past the top, then down past items scrolled off entirely.
  while (offset < 0 && front().index > 0) {
    before_.push_back(layItem(front().index - 1));
    offset += front().height;
  }
  offset = std::max(offset, 0);
  while (offset > 0 && offset >= front().height && front().index + 1 < count) {
    offset -= front().height;
    const int next = front().index + 1;
    popFront();
    if (empty()) items_.push_back(layItem(next));
  }
  // Step 4: fill the area.
  int bottom = -offset;
  for (const Laid& l : before_) bottom += l.height;
  for (const Laid& l : items_) bottom += l.height;
  while (bottom < viewHeight && back().index + 1 < count) {
    items_.push_back(layItem(back().index + 1));
    bottom += items_.back().height;
  }
  // Step 5: never leave space under the last item while content sits above the top.
  if (back().index == count - 1 && bottom < viewHeight) {
    offset -= viewHeight - bottom;
    while (offset < 0 && front().index > 0) {
      before_.push_back(layItem(front().index - 1));
      offset += front().height;
    }
    offset = std::max(offset, 0);
  }
  shown_ = {front().index, offset};
  if (move != 0) position = shown_;
  stored_ = position;
  const int lastIndex = back().index;
  const std::size_t laidCount = before_.size() + items_.size();

  // Step 6.
  int contentHeight = 0;
  {
    auto clip = ctx.ops->pushClip(Rect::of(size));
    ctx.ops->hitArea(Rect::of(size), &wheel_, HitKind::Scroll);
    int y = -offset;
    auto place = [&](const Laid& l) {
      if (y + l.height > 0 && y < viewHeight) {
        auto at = ctx.ops->pushOffset({0, y});
        l.call.add(*ctx.ops);
      }
      y += l.height;
      contentHeight += l.height;
    };
    for (auto it = before_.rbegin(); it != before_.rend(); ++it) place(*it);
    for (const Laid& l : items_) place(l);
    bottom = y;
  }

  // Step 7.
  const bool atStart = shown_.first == 0 && offset == 0;
  const bool atEnd = lastIndex == count - 1 && bottom <= viewHeight;
  if (atStart && atEnd) {
    handle_.dragging = false;
    handle_.hovered = false;
    return {size, 0};
  }
  const double average = static_cast<double>(contentHeight) / static_cast<double>(laidCount);
  const double total = std::max(average * count, static_cast<double>(viewHeight) + 1);
  const double seen = std::min(1.0, viewHeight / total);
  double start = (shown_.first * average + offset) / total;
  if (atEnd) start = 1 - seen;
  start = std::clamp(start, 0.0, 1 - seen);

  const int margin = ctx.dp(scrollbar.margin);
  const int thickness = ctx.dp(scrollbar.thickness);
  const int track = std::max(0, viewHeight - 2 * margin);
  const int length = std::min(track, std::max(ctx.dp(scrollbar.minLength),
                                              static_cast<int>(std::lround(seen * track))));
  const double travel = track - length;
  const int top = margin + (seen < 1 ? static_cast<int>(std::lround(travel * start / (1 - seen))) : 0);
  const int x = width - strip + (strip - thickness) / 2;
  const Rect indicator{{x, top}, {x + thickness, top + length}};
  handle_.contentPerPixel = travel > 0 ? static_cast<float>((total - viewHeight) / travel) : 0;
  const bool lit = handle_.hovered || handle_.dragging;
  ctx.ops->fillRoundedRect(indicator, ctx.dp(scrollbar.radius),
                           indicatorColor.withAlpha(lit ? scrollbar.hoverAlpha : scrollbar.alpha));
  ctx.ops->hitArea(indicator, &handle_);
  return {size, 0};
}

}  // namespace korvane::gui
