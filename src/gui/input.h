#pragma once
// Pointer input.
//
// Immediate-mode layout only learns where a control is while it draws it, and a block is often
// positioned after its content was laid out (record, measure, add under an offset). So controls
// do not hit-test themselves: they put a HitArea op into the op list, and after the frame is
// drawn the Router resolves those areas to window coordinates. Input that arrives afterwards is
// delivered at once, against that last drawn frame, to the PointerTarget under the pointer —
// which is what the user saw when they clicked. The targets (Clickable, a List's scroll state)
// keep what they received until the next frame's layout reads it: clicks are collected once per
// frame.
//
// Targets are referenced by address from one frame to the next, so a target must outlive the
// frame after the last one that drew it; in practice they are members of long-lived UI state.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/layout.h"

namespace korvane::gui {

enum class PointerKind : std::uint8_t {
  Press,
  Release,
  Move,     // with or without a button held
  Scroll,   // wheel; `scroll` says how far
  Enter,    // the pointer came onto this target (sent by the Router only)
  Leave,    // the pointer left this target or the window
  Cancel,   // a press ends without a release (grab lost, window moved or resized)
};

struct PointerEvent {
  PointerKind kind = PointerKind::Move;
  PointF position;  // window coordinates, device pixels
  // Scroll distance in device pixels; positive y scrolls the content up (towards its end).
  PointF scroll;
  std::chrono::steady_clock::time_point time{};
};

// The keys the window reports; it drops all others.
enum class Key : std::uint8_t {
  Character,  // a letter or a digit, in KeyPress::character
  F5,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
};

struct KeyPress {
  Key key = Key::Character;
  char character = 0;  // 'A'-'Z' or '0'-'9' (letters in upper case whatever the shift state)
  bool ctrl = false;   // the Control key (Command on macOS) held
  bool alt = false;
};

// Anything that takes pointer input through a HitArea op.
class PointerTarget {
 public:
  // `area` is where the target's hit area was in the last drawn frame, in window coordinates.
  virtual void pointer(const PointerEvent& event, Rect area) = 0;

 protected:
  ~PointerTarget() = default;
};

// Routes input to the hit areas of the last drawn frame. Lives as long as the window.
class Router {
 public:
  // Takes the hit areas of a drawn frame: each HitArea op's rectangle in window coordinates, cut
  // by the clips around it. Later ops lie on top of earlier ones. Then re-evaluates hover at the
  // pointer's last position, since content may have moved under a still pointer.
  void frame(const Ops& ops);

  // Delivers one event. Press goes to the topmost Press/WindowMove area under the pointer, which
  // then holds the pointer (moves and the release go to it, wherever the pointer is) until the
  // release. Scroll goes to the topmost Scroll area under the pointer.
  void dispatch(const PointerEvent& event);

  // Ends a press without a release, e.g. when the window system took over the pointer.
  void cancel();

  // The cursor the area under the pointer asks for.
  Cursor cursor() const;
  // What the press in progress, if any, landed on.
  std::optional<HitKind> grabbedKind() const;
  // Where the topmost area of this kind was in the last drawn frame, in window coordinates.
  std::optional<Rect> area(HitKind kind) const;

 private:
  struct Area {
    Rect rect;
    PointerTarget* target;
    HitKind kind;
    Cursor cursor;
  };
  const Area* topmost(PointF at, bool scroll) const;
  void setHover(PointF at, std::chrono::steady_clock::time_point time);

  std::vector<Area> areas_;
  std::vector<Rect> clipStack_;
  std::optional<Area> hover_;
  std::optional<Area> grab_;
  std::optional<PointF> last_;
};

struct Click {
  // 1 for a single click, 2 when it followed the previous click quickly and nearby.
  int count = 1;
  PointF position;
};

// A hit area with press, hover and click tracking that persists across frames.
class Clickable final : public PointerTarget {
 public:
  // Lays `content` out, then covers its size with this clickable's hit area.
  template <class W>
  Dimensions layout(Context& ctx, W&& content, HitKind kind = HitKind::Press,
                    Cursor cursor = Cursor::Pointer) {
    Dimensions d = content(ctx);
    ctx.ops->hitArea(Rect::of(d.size), this, kind, cursor);
    return d;
  }

  // Takes one click collected since the last frame, if any.
  std::optional<Click> nextClick();
  // True when at least one click was collected; takes them all.
  bool clicked();
  bool hovered() const { return hovered_; }
  // Held down by a press that started on it.
  bool pressed() const { return pressed_; }
  // While hovered: when the pointer came onto it or last moved over it, and where its area was
  // in window coordinates (device pixels) in the frame the pointer met.
  std::chrono::steady_clock::time_point movedAt() const { return movedAt_; }
  Rect area() const { return area_; }

  void pointer(const PointerEvent& event, Rect area) override;

 private:
  std::vector<Click> clicks_;
  bool hovered_ = false;
  bool pressed_ = false;
  std::chrono::steady_clock::time_point movedAt_{};
  Rect area_{};
  std::optional<std::chrono::steady_clock::time_point> lastClickTime_;
  PointF lastClickAt_;
};

// Where the pointer is over a hit area, kept across frames, for widgets that follow the pointer
// rather than wait for clicks. The window draws a frame for every pointer event, so a widget
// using it is redrawn while the pointer moves and not otherwise.
class Hover final : public PointerTarget {
 public:
  // Lays `content` out, then covers its size with this hover's hit area.
  template <class W>
  Dimensions layout(Context& ctx, W&& content) {
    Dimensions d = content(ctx);
    ctx.ops->hitArea(Rect::of(d.size), this, HitKind::Press, Cursor::Default);
    return d;
  }

  // The pointer's position relative to the area's top-left corner, in pixels, while it is over
  // the area.
  std::optional<PointF> position() const { return position_; }

  void pointer(const PointerEvent& event, Rect area) override;

 private:
  std::optional<PointF> position_;
};

}  // namespace korvane::gui
