#pragma once
// Shared helpers of the GUI tests: a frame to lay out into, fixed-size fake children, and a
// subset matcher over the op list that prints the whole list when it fails.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "gui/input.h"
#include "gui/layout.h"
#include "gui/ops.h"
#include "gui/painter.h"
#include "gui/text.h"

namespace korvane::gui::testing {

// Runs Qt's event loop until `done` holds; false if it did not `within` that time, instead of
// hanging.
template <class Done>
bool pumpUntil(Done done, std::chrono::milliseconds within) {
  QDeadlineTimer deadline(within);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The ops painted into an image of `size` laid over a `background` fill, as the window draws them.
inline QImage paintToImage(const Ops& ops, Size size, QColor background = Qt::transparent) {
  QImage image(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  paint(painter, ops);
  painter.end();
  return image;
}

// The shaper of the tests' labels: a label needs one. Never destroyed, as its glyph runs must not
// outlive the application's font engines at exit.
inline Shaper& shaper() {
  static Shaper* const shared = new Shaper;
  return *shared;
}

struct Frame {
  Ops ops;
  Context ctx;
  explicit Frame(Size size, float pxPerDp = 1) { start(size, pxPerDp); }
  void start(Size size, float pxPerDp = 1) {
    ops.reset();
    ctx = Context{};
    ctx.constraints = Constraints::exact(size);
    ctx.pxPerDp = pxPerDp;
    ctx.pxPerSp = pxPerDp;
    ctx.ops = &ops;
  }
  Context with(Constraints c) const { return ctx.with(c); }
};

// A child that wants a fixed size, remembers the constraints it was given, and fills its area
// with its colour so tests can see where it landed.
struct Fixed {
  Size want;
  int baseline = 0;
  Color color{1, 2, 3, 255};
  Constraints* seen = nullptr;
  Dimensions operator()(Context& ctx) const {
    if (seen) *seen = ctx.constraints;
    const Size got = ctx.constraints.constrain(want);
    ctx.ops->fillRect(Rect::of(got), color);
    return {got, baseline};
  }
};

struct OpPattern {
  OpKind kind;
  std::optional<Rect> rect = std::nullopt;
  std::optional<Color> color = std::nullopt;
  std::optional<int> radius = std::nullopt;
  std::optional<std::string> text = std::nullopt;
};

struct Resolved {
  Op op;
  Rect rect;  // absolute
};

inline std::vector<Resolved> resolve(const Ops& ops) {
  std::vector<Resolved> out;
  ops.walk([&](const Op& op, Point origin) { out.push_back({op, op.rect.translated(origin)}); });
  return out;
}

inline bool matches(const Ops& ops, const Resolved& r, const OpPattern& p) {
  if (r.op.kind != p.kind) return false;
  if (p.rect && r.rect != *p.rect) return false;
  if (p.color && r.op.color != *p.color) return false;
  if (p.radius && r.op.radius != *p.radius) return false;
  if (p.text && (r.op.kind != OpKind::Text || ops.textAt(r.op.index).text != *p.text)) return false;
  return true;
}

// The patterns appear in paint order (other ops may come between them).
inline ::testing::AssertionResult drawsInOrder(const Ops& ops, const std::vector<OpPattern>& want) {
  const auto got = resolve(ops);
  std::size_t at = 0;
  for (std::size_t w = 0; w < want.size(); ++w) {
    while (at < got.size() && !matches(ops, got[at], want[w])) ++at;
    if (at == got.size())
      return ::testing::AssertionFailure()
             << "pattern " << w << " not found in order; the op list was:\n" << describe(ops);
    ++at;
  }
  return ::testing::AssertionSuccess();
}

inline std::vector<Resolved> ofKind(const Ops& ops, OpKind kind) {
  std::vector<Resolved> out;
  for (const Resolved& r : resolve(ops))
    if (r.op.kind == kind) out.push_back(r);
  return out;
}

// Clicks the middle of `target`'s hit area in `ops` (the last frame drawn) through `router`, as
// the window would: move there, press, release.
inline void click(Router& router, const Ops& ops, const PointerTarget& target) {
  for (const Resolved& r : ofKind(ops, OpKind::HitArea)) {
    if (r.op.target != &target) continue;
    const PointF at{static_cast<float>(r.rect.min.x + r.rect.max.x) / 2,
                    static_cast<float>(r.rect.min.y + r.rect.max.y) / 2};
    const auto now = std::chrono::steady_clock::now();
    router.dispatch({PointerKind::Move, at, {}, now});
    router.dispatch({PointerKind::Press, at, {}, now});
    router.dispatch({PointerKind::Release, at, {}, now});
    return;
  }
  ADD_FAILURE() << "no hit area for the target in:\n" << describe(ops);
}

}  // namespace korvane::gui::testing
