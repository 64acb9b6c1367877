#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "gui/painter.h"
#include "support.h"

namespace korvane::gui {
namespace {

QImage render(const Ops& ops, Size size = {120, 100}) {
  return testing::paintToImage(ops, size, Qt::white);
}

::testing::AssertionResult pixelIs(const QImage& image, int x, int y, Color want, int tolerance = 0) {
  const QColor got = image.pixelColor(x, y);
  const int d = std::max({std::abs(got.red() - want.r), std::abs(got.green() - want.g),
                          std::abs(got.blue() - want.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << got.red() << ","
                                       << got.green() << "," << got.blue() << ", want "
                                       << int{want.r} << "," << int{want.g} << "," << int{want.b};
}

constexpr Color white{255, 255, 255, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255},
    black{0, 0, 0, 255};

TEST(Paint, RoundedRectangleLeavesItsCornersOut) {
  Ops ops;
  {
    auto at = ops.pushOffset({10, 10});
    ops.fillRoundedRect(Rect::of({100, 60}), 12, red);
  }
  const QImage img = render(ops);
  EXPECT_TRUE(pixelIs(img, 60, 40, red));
  EXPECT_TRUE(pixelIs(img, 10, 40, red));    // straight left edge
  EXPECT_TRUE(pixelIs(img, 10, 10, white));  // outside the rounded corner
  EXPECT_TRUE(pixelIs(img, 109, 69, white));
  EXPECT_TRUE(pixelIs(img, 9, 40, white));   // just outside
}

TEST(Paint, TranslucentFillBlendsOverWhatIsBelow) {
  Ops ops;
  ops.fillRoundedRect(Rect::of({100, 80}), 8, black);
  ops.fillRoundedRect(Rect{{1, 1}, {99, 79}}, 7, Color{255, 255, 255, 128});
  const QImage img = render(ops);
  EXPECT_TRUE(pixelIs(img, 50, 40, {128, 128, 128, 255}, 1));
  EXPECT_TRUE(pixelIs(img, 0, 40, black));  // the 1 px ring keeps the pure colour
}

TEST(Paint, ClipsCutFillsAndPopRestores) {
  Ops ops;
  {
    auto clip = ops.pushClip(Rect::of({50, 50}));
    ops.fillRect(Rect::of({100, 100}), blue);
  }
  {
    auto clip = ops.pushClip(Rect{{60, 0}, {100, 40}}, 20);  // a circle
    ops.fillRect(Rect::of({120, 100}), red);
  }
  const QImage img = render(ops);
  EXPECT_TRUE(pixelIs(img, 25, 25, blue));
  EXPECT_TRUE(pixelIs(img, 55, 55, white));
  EXPECT_TRUE(pixelIs(img, 80, 20, red));
  EXPECT_TRUE(pixelIs(img, 61, 1, white));   // corner of the circle's square
  EXPECT_TRUE(pixelIs(img, 110, 60, white));  // after the pop, outside both clips
}

TEST(Paint, GradientRunsFromEndToEnd) {
  Ops ops;
  ops.linearGradient(Rect::of({101, 20}), {0, 0}, red, {100, 0}, blue);
  const QImage img = render(ops);
  EXPECT_TRUE(pixelIs(img, 0, 10, red, 3));
  EXPECT_TRUE(pixelIs(img, 100, 10, blue, 3));
  EXPECT_TRUE(pixelIs(img, 50, 10, {128, 0, 128, 255}, 4));
  EXPECT_TRUE(pixelIs(img, 50, 30, white));  // only the rectangle is filled
}

// Opaque gradients are kept as an image between frames: each frame must still show exactly what
// the gradient itself paints, wherever it lands and whatever its colours (a stale copy would show
// the previous frame's).
TEST(Paint, GradientFramesMatchTheGradientItself) {
  const struct {
    const char* name;
    Point offset;
    Color start, end;
  } frames[] = {
      {"first", {0, 0}, red, blue},
      {"the same, elsewhere", {7, 13}, red, blue},
      {"other colours", {7, 13}, {20, 200, 90, 255}, black},
      {"translucent end", {0, 0}, red, {0, 0, 255, 128}},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    Ops ops;
    {
      auto at = ops.pushOffset(f.offset);
      ops.linearGradient(Rect::of({90, 70}), {0, 0}, f.start, {90, 70}, f.end);
    }
    const QImage img = render(ops);
    QImage want(img.size(), img.format());
    want.fill(Qt::white);
    QPainter p(&want);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(QPointF(f.offset.x, f.offset.y), QPointF(f.offset.x + 90, f.offset.y + 70));
    g.setColorAt(0, QColor(f.start.r, f.start.g, f.start.b, f.start.a));
    g.setColorAt(1, QColor(f.end.r, f.end.g, f.end.b, f.end.a));
    p.fillRect(QRectF(f.offset.x, f.offset.y, 90, 70), g);
    p.end();
    EXPECT_TRUE(img == want);
  }
}

TEST(Paint, ImageUnderScaleAndOffset) {
  QImage picture(2, 2, QImage::Format_ARGB32);
  picture.setPixelColor(0, 0, QColor(255, 0, 0));
  picture.setPixelColor(1, 0, QColor(0, 255, 0));
  picture.setPixelColor(0, 1, QColor(0, 0, 255));
  picture.setPixelColor(1, 1, QColor(0, 0, 0));
  Ops ops;
  {
    auto at = ops.pushOffset({4, 8});
    ops.image(picture, {6, 12}, {5, 5});
  }
  EXPECT_TRUE(testing::drawsInOrder(ops, {{OpKind::Image, Rect{{10, 20}, {20, 30}}}}));
  const QImage img = render(ops);
  // Pixel centres over texel centres read the texel (to rounding), even with smooth scaling.
  EXPECT_TRUE(pixelIs(img, 12, 22, red, 1));
  EXPECT_TRUE(pixelIs(img, 17, 22, {0, 255, 0, 255}, 1));
  EXPECT_TRUE(pixelIs(img, 12, 27, blue, 1));
  EXPECT_TRUE(pixelIs(img, 17, 27, black, 1));
  EXPECT_TRUE(pixelIs(img, 9, 22, white));
  EXPECT_TRUE(pixelIs(img, 21, 22, white));
}

TEST(Paint, PathsFillAndStroke) {
  Ops ops;
  auto triangle = ops.beginPath().moveTo({10, 10}).lineTo({90, 10}).lineTo({10, 90}).close().end();
  ops.fillPath(triangle, blue);
  auto line = ops.beginPath().moveTo({0, 95}).lineTo({120, 95}).end();
  ops.strokePath(line, 4, red);
  const QImage img = render(ops);
  EXPECT_TRUE(pixelIs(img, 20, 20, blue));
  EXPECT_TRUE(pixelIs(img, 80, 80, white));  // the other side of the diagonal
  EXPECT_TRUE(pixelIs(img, 60, 95, red));
  EXPECT_TRUE(pixelIs(img, 60, 99, white));
}

TEST(Paint, TextInkStaysInItsBoxAndTakesItsColour) {
  testing::Frame f({120, 100});
  f.ctx.constraints.min = {};
  Dimensions d;
  {
    auto at = f.ops.pushOffset({20, 30});
    d = Label{.text = "W 瞭", .size = 30, .color = red, .shaper = &testing::shaper()}(f.ctx);
  }
  const QImage img = render(f.ops);
  int inside = 0, outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c == QColor(Qt::white)) continue;
      const bool in = x >= 20 && x < 20 + d.size.width && y >= 30 && y < 30 + d.size.height;
      (in ? inside : outside)++;
      if (c.red() == 255 && c.green() == 0) {
        EXPECT_TRUE(in);
      }
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

// A frame as the dashboard draws one: an opaque gradient and two translucent card surfaces as the
// backdrop, the second card inside a scrolled list's clip, and content over both.
struct Scene {
  Size size{160, 120};
  Color card{20, 200, 90, 140};
  int scroll = 0;
  int listRadius = 0;  // a rounded list clip: the backdrop cannot be kept apart
};

void record(Ops& ops, const Scene& s) {
  const Rect all = Rect::of(s.size);
  ops.linearGradient(all, {0, 0}, Color{10, 20, 60, 255},
                     {static_cast<float>(s.size.width), static_cast<float>(s.size.height)},
                     Color{90, 30, 120, 255}, Layer::Backdrop);
  ops.fillRoundedRect(Rect{{6, 6}, {150, 40}}, 8, s.card, Layer::Backdrop);
  ops.fillRect(Rect{{12, 14}, {80, 22}}, white);  // content of the first card
  {
    auto list = ops.pushClip(Rect{{0, 46}, {s.size.width, s.size.height}}, s.listRadius);
    auto scrolled = ops.pushOffset({0, 50 - s.scroll});
    ops.fillRoundedRect(Rect{{6, 0}, {150, 90}}, 8, s.card.withAlpha(200), Layer::Backdrop);
    ops.fillRoundedRect(Rect{{14, 8}, {60, 30}}, 4, Color{255, 0, 0, 180});  // content
  }
  ops.fillRect(Rect{{100, 100}, {158, 118}}, blue);  // a floating card over everything
}

// The frame painted whole, as the window painted every frame before backdrops were kept.
template <class Frame>
QImage paintedWhole(const Frame& frame, Size size) {
  Ops ops;
  record(ops, frame);
  QImage image(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  paint(painter, ops);
  painter.end();
  return image;
}

TEST(Paint, KeptBackdropPaintsWhatTheWholeFramePaints) {
  const Scene base;
  Scene recoloured = base;
  recoloured.card = Color{200, 120, 20, 140};
  Scene scrolled = base;
  scrolled.scroll = 17;
  Scene wider = base;
  wider.size = {180, 120};
  Scene rounded = base;
  rounded.listRadius = 10;
  const struct {
    const char* what;
    const Scene* scene;
    bool kept;  // painted from the backdrop kept from earlier frames
  } frames[] = {
      {"first frame", &base, false},
      {"same backdrop twice: made and kept", &base, true},
      {"kept", &base, true},
      {"a card changed colour", &recoloured, false},
      {"the new colour twice", &recoloured, true},
      {"the list scrolled", &scrolled, false},
      {"scrolled, still", &scrolled, true},
      {"the window grew", &wider, false},
      {"grown, still", &wider, true},
      {"a surface under a rounded clip", &rounded, false},
      {"rounded, again", &rounded, false},
      {"back to the first", &base, false},
      {"the first, still", &base, true},
  };
  // One target for every frame, like a backing store: the copy of the backdrop must cover what
  // the last frame left there.
  QImage target(180, 120, QImage::Format_ARGB32_Premultiplied);
  Ops ops;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    target.fill(Qt::magenta);
    ops.reset();
    record(ops, *f.scene);
    QPainter painter(&target);
    const bool kept = paint(painter, ops, Canvas{f.scene->size, black});
    painter.end();
    EXPECT_EQ(kept, f.kept);
    const QImage want = paintedWhole(*f.scene, f.scene->size);
    EXPECT_EQ(target.copy(0, 0, want.width(), want.height()), want);
  }
}

// Content that changes from frame to frame over a backdrop that does not: a bar that moves, a
// line of text that changes, a chart line, and what a card clips.
struct Changing {
  int bar = 20;
  const char* text = "12.50 瞭望";
  float peak = 30;
};

void record(Ops& ops, const Changing& c) {
  const Size size{160, 120};
  ops.linearGradient(Rect::of(size), {0, 0}, Color{10, 20, 60, 255}, {160, 120},
                     Color{90, 30, 120, 255}, Layer::Backdrop);
  ops.fillRoundedRect(Rect{{6, 6}, {154, 114}}, 8, Color{20, 200, 90, 140}, Layer::Backdrop);
  ops.fillRect(Rect{{c.bar, 12}, {c.bar + 30, 20}}, white);
  if (*c.text != 0) {
    ops.text(testing::shaper().shape(c.text, Typeface::Proportional, FontWeight::Bold, 22, 140, 1),
             Rect{{10, 26}, {150, 56}}, TextAlign::End, white);
  }
  auto card = ops.pushClip(Rect{{6, 60}, {154, 114}}, 8);
  auto chart = ops.beginPath().moveTo({0, 110}).lineTo({80, c.peak + 40}).lineTo({170, 100}).end();
  ops.strokePath(chart, 3, Color{255, 200, 0, 255});
}

TEST(Paint, OnATargetThatKeepsItsPixelsOnlyWhereContentWasOrIsIsRestored) {
  const Changing base;
  const Changing moved{.bar = 90, .text = "1,234.56 望", .peak = 0};
  const Changing bare{.bar = 20, .text = "", .peak = 30};
  // A pixel of the backdrop no content of these frames reaches, and one the moved bar covers.
  const QPoint untouched(150, 3), underOldBar(100, 15);
  const struct {
    const char* what;
    const Changing* frame;
    std::uint64_t retained;  // what the target holds: a new number when it lost its pixels
    bool elsewhere;          // another target was painted since
    bool limited;            // the copy of the kept backdrop is limited to the content of both frames
  } frames[] = {
      {"first frame", &base, 1, false, false},
      {"the backdrop is made and kept", &base, 1, false, true},
      {"the content changes", &moved, 1, false, true},
      {"text and chart go", &bare, 1, false, true},
      {"another target painted in between", &moved, 1, true, false},
      {"the content comes back", &base, 1, false, true},
      {"the target lost its pixels (a resized store)", &base, 3, false, false},
      {"and keeps them again", &moved, 3, false, true},
  };
  QImage target(160, 120, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::magenta);
  QImage other(160, 120, QImage::Format_ARGB32_Premultiplied);
  Ops ops;
  const Changing* last = nullptr;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    if (f.elsewhere) {
      ops.reset();
      record(ops, base);
      QPainter painter(&other);
      paint(painter, ops, Canvas{{160, 120}, black, 2});
    }
    // Marks the target where nothing this frame or the last one paints, and where the last one
    // painted: the first survives a limited copy, the second never does.
    target.setPixelColor(untouched, Qt::magenta);
    if (last != nullptr && last->bar == moved.bar) target.setPixelColor(underOldBar, Qt::magenta);
    ops.reset();
    record(ops, *f.frame);
    QPainter painter(&target);
    paint(painter, ops, Canvas{{160, 120}, black, f.retained});
    painter.end();
    QImage want = paintedWhole(*f.frame, {160, 120});
    EXPECT_EQ(target.pixelColor(untouched) == QColor(Qt::magenta), f.limited);
    if (f.limited) want.setPixelColor(untouched, Qt::magenta);
    EXPECT_EQ(target, want);
    last = f.frame;
  }
}

}  // namespace
}  // namespace korvane::gui
