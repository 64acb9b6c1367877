/*
 * Routes pointer events to the targets whose hit areas the last frame recorded, and turns presses
 * and releases into clicks and hover positions. Each frame rebuilds the list of areas from the
 * drawing operations; dispatch() then looks events up in that list. Hover follows the topmost area
 * under the pointer, while a press is grabbed by its target until release or cancel, wherever the
 * pointer goes. Areas hold plain pointers to their targets, so a target must stay alive while it
 * is listed, hovered or grabbed.
 */
#include "gui/input.h"

#include <cmath>

namespace korvane::gui {

void Router::frame(const Ops& ops) {
  areas_.clear();
  clipStack_.clear();
  ops.walk([&](const Op& op, Point origin) {
    switch (op.kind) {
      case OpKind::Clip: {
        Rect r = op.rect.translated(origin);
        // Nested clips only ever shrink: each entry is already cut by those below it, so testing
        // against the top one is enough.
        if (!clipStack_.empty()) r = r.intersected(clipStack_.back());
        clipStack_.push_back(r);
        break;
      }
      case OpKind::PopClip:
        if (!clipStack_.empty()) clipStack_.pop_back();
        break;
      case OpKind::HitArea: {
        Rect r = op.rect.translated(origin);
        if (!clipStack_.empty()) r = r.intersected(clipStack_.back());
        if (!r.empty()) areas_.push_back({r, op.target, op.hit, op.cursor});
        break;
      }
      default:
        break;
    }
  });
  // A held press keeps its target; refresh the rectangle it is judged against.
  if (grab_) {
    // When the new frame no longer has the target, the grab keeps its old rectangle and the press
    // can still end normally.
    for (const Area& a : areas_)
      if (a.target == grab_->target) grab_->rect = a.rect;
  }
  // Content can move under a resting pointer, so hover is worked out again without waiting for a
  // move.
  if (last_) setHover(*last_, std::chrono::steady_clock::now());
}

// Searches backwards because later areas lie on top. Scroll areas and the rest are looked up
// separately, so a wheel turn over a button still reaches the list behind it.
const Router::Area* Router::topmost(PointF at, bool scroll) const {
  for (auto it = areas_.rbegin(); it != areas_.rend(); ++it) {
    if ((it->kind == HitKind::Scroll) != scroll) continue;
    if (it->rect.contains(at)) return &*it;
  }
  return nullptr;
}

void Router::setHover(PointF at, std::chrono::steady_clock::time_point time) {
  const Area* now = topmost(at, false);
  PointerTarget* was = hover_ ? hover_->target : nullptr;
  PointerTarget* is = now ? now->target : nullptr;
  if (was != is) {
    // The old target hears Leave before the new one hears Enter, each with its own rectangle.
    if (was) was->pointer({PointerKind::Leave, at, {}, time}, hover_->rect);
    if (is) is->pointer({PointerKind::Enter, at, {}, time}, now->rect);
  }
  if (now) hover_ = *now;
  else hover_.reset();
}

void Router::dispatch(const PointerEvent& event) {
  switch (event.kind) {
    case PointerKind::Press: {
      last_ = event.position;
      setHover(event.position, event.time);
      if (grab_) return;  // a second button while one is held: ignored
      if (const Area* a = topmost(event.position, false)) {
        grab_ = *a;
        a->target->pointer(event, a->rect);
      }
      break;
    }
    case PointerKind::Release:
      last_ = event.position;
      if (grab_) {
        // Copied and cleared before the call, so the target's handler already sees the press as
        // over.
        Area g = *grab_;
        grab_.reset();
        g.target->pointer(event, g.rect);
      }
      setHover(event.position, event.time);
      break;
    case PointerKind::Move:
      last_ = event.position;
      setHover(event.position, event.time);
      if (grab_) grab_->target->pointer(event, grab_->rect);
      else if (hover_) hover_->target->pointer(event, hover_->rect);
      break;
    case PointerKind::Scroll:
      if (const Area* a = topmost(event.position, true)) a->target->pointer(event, a->rect);
      break;
    case PointerKind::Leave:
      // Forgetting the position keeps the next frame from reviving the hover. A held press is left
      // alone.
      last_.reset();
      if (hover_) {
        hover_->target->pointer(event, hover_->rect);
        hover_.reset();
      }
      break;
    case PointerKind::Enter:
      break;
    case PointerKind::Cancel:
      cancel();
      break;
  }
}

void Router::cancel() {
  if (!grab_) return;
  Area g = *grab_;
  grab_.reset();
  g.target->pointer({PointerKind::Cancel, {}, {}, std::chrono::steady_clock::now()}, g.rect);
}

Cursor Router::cursor() const {
  if (grab_) return grab_->cursor;
  return hover_ ? hover_->cursor : Cursor::Default;
}

std::optional<HitKind> Router::grabbedKind() const {
  if (!grab_) return std::nullopt;
  return grab_->kind;
}

std::optional<Rect> Router::area(HitKind kind) const {
  for (auto it = areas_.rbegin(); it != areas_.rend(); ++it)
    if (it->kind == kind) return it->rect;
  return std::nullopt;
}

// Hands out clicks oldest first with their counts, whereas clicked() empties the queue and tells
// only whether there were any.
std::optional<Click> Clickable::nextClick() {
  if (clicks_.empty()) return std::nullopt;
  Click c = clicks_.front();
  clicks_.erase(clicks_.begin());
  return c;
}

bool Clickable::clicked() {
  const bool any = !clicks_.empty();
  clicks_.clear();
  return any;
}

void Clickable::pointer(const PointerEvent& event, Rect area) {
  // A second click counts as a double click when it comes this soon and this near the first.
  constexpr auto doubleClickTime = std::chrono::milliseconds(500);
  constexpr float doubleClickDistance = 6;
  switch (event.kind) {
    case PointerKind::Enter:
      hovered_ = true;
      movedAt_ = event.time;
      area_ = area;
      break;
    case PointerKind::Move:
      // During a held press, moves arrive from outside the area too; those come after Leave and
      // are ignored here.
      if (hovered_) {
        movedAt_ = event.time;
        area_ = area;
      }
      break;
    // The press survives leaving, so dragging out, coming back and releasing inside still clicks.
    case PointerKind::Leave: hovered_ = false; break;
    case PointerKind::Press: pressed_ = true; break;
    case PointerKind::Cancel: pressed_ = false; break;
    case PointerKind::Release: {
      if (!pressed_) break;
      pressed_ = false;
      // Releasing outside the area abandons the click, as on any desktop button.
      if (!area.contains(event.position)) break;
      Click c{1, event.position};
      // A release 300 ms later and (3, 4) away is at distance 5 and counts 2; at (5, 5) the
      // distance is about 7.1 and it starts a new first click. The first click was already queued
      // with count 1.
      if (lastClickTime_ && event.time - *lastClickTime_ <= doubleClickTime &&
          std::hypot(event.position.x - lastClickAt_.x, event.position.y - lastClickAt_.y) <=
              doubleClickDistance) {
        c.count = 2;
        lastClickTime_.reset();  // a third click starts afresh
      } else {
        lastClickTime_ = event.time;
        lastClickAt_ = event.position;
      }
      clicks_.push_back(c);
      break;
    }
    default:
      break;
  }
}

void Hover::pointer(const PointerEvent& event, Rect area) {
  switch (event.kind) {
    case PointerKind::Enter:
    case PointerKind::Move:
    case PointerKind::Press:
    case PointerKind::Release:
      // A press held from here reports moves outside too; only the area counts.
      if (area.contains(event.position)) {
        // Stored relative to the area's corner: a pointer at (130, 55) over an area starting at
        // (100, 40) gives (30, 15).
        position_ = PointF{event.position.x - static_cast<float>(area.min.x),
                           event.position.y - static_cast<float>(area.min.y)};
      } else {
        position_.reset();
      }
      break;
    case PointerKind::Leave: position_.reset(); break;
    default: break;
  }
}

}  // namespace korvane::gui
