// The background behind the window: the plain fill, the gradient, and the pictures covering the
// window, centred and cut equally at both ends of the longer axis.
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "gui/painter.h"
#include "pictures/decode.h"
#include "pictures/pictures.h"
#include "own_config.h"
#include "ui_fixture.h"

namespace korvane {
namespace {

using gui::OpKind;
using gui::Rect;
using gui::Size;
using gui::testing::drawsInOrder;
using gui::testing::ofKind;
using gui::testing::OpPattern;

QImage paintFrame(const gui::Ops& ops, Size size) { return gui::testing::paintToImage(ops, size); }

Color pixelAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

bool near(Color a, Color b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && a.a == b.a;
}

// A picture whose left and right halves differ, so a wrong offset shows in the pixels.
QImage picture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height, QColor(200, 40, 40));
  painter.fillRect(width / 2, 0, width - width / 2, height, QColor(40, 40, 200));
  return image;
}

// Where the drawn copy lands in the window, whatever size the copy has.
struct Landing {
  float x, y, width, height;
};
Landing landingOf(const gui::Ops& ops) {
  const auto images = ofKind(ops, OpKind::Image);
  EXPECT_EQ(images.size(), 1u);
  if (images.empty()) return {};
  const gui::Op& op = images.front().op;
  const QImage& drawn = ops.imageAt(op.index);
  return {op.from.x, op.from.y, op.to.x * static_cast<float>(drawn.width()),
          op.to.y * static_cast<float>(drawn.height())};
}

using BackgroundTest = testing::UiFixture;

struct CoverCase {
  const char* name;
  Size window;
  Size picture;
  float scale;
  float x0, y0;
};

TEST_F(BackgroundTest, CoverScalesToTheLongerAxisAndCentres) {
  const CoverCase cases[] = {
      {"1280x720 with B: whole picture", {1280, 720}, {2560, 1440}, 0.5f, 0, 0},
      {"1000x1000 with B: sides cut", {1000, 1000}, {2560, 1440}, 1000.0f / 1440, -388.889f, 0},
      {"1600x400 with A: top and bottom cut", {1600, 400}, {5120, 2176}, 0.3125f, 0, -140},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage source = picture(c.picture.width, c.picture.height);
    frame.start(c.window);
    ui::paintCoverImage(&source, frame.ctx);

    // The copy made for the window is drawn pixel for pixel from a whole pixel: within half a
    // pixel of the exact cover, and still covering the whole window.
    const Landing at = landingOf(frame.ops);
    const gui::Op image = ofKind(frame.ops, OpKind::Image).front().op;  // a copy: the list is a temporary
    EXPECT_EQ(image.to, (gui::PointF{1, 1}));
    EXPECT_EQ(at.x, std::round(at.x));
    EXPECT_EQ(at.y, std::round(at.y));
    EXPECT_NEAR(at.x, c.x0, 0.5f);
    EXPECT_NEAR(at.y, c.y0, 0.5f);
    const float width = static_cast<float>(c.picture.width) * c.scale;
    const float height = static_cast<float>(c.picture.height) * c.scale;
    EXPECT_NEAR(at.width, width, 0.5f);
    EXPECT_NEAR(at.height, height, 0.5f);
    EXPECT_LE(at.x, 0);
    EXPECT_LE(at.y, 0);
    EXPECT_GE(at.x + at.width, static_cast<float>(c.window.width));
    EXPECT_GE(at.y + at.height, static_cast<float>(c.window.height));
    // Clipped to the picture's own area, and the clip is removed right after the image.
    const Rect area{{static_cast<int>(std::floor(c.x0 + 1e-3f)), static_cast<int>(std::floor(c.y0 + 1e-3f))},
                    {static_cast<int>(std::ceil(c.x0 + width - 1e-3f)),
                     static_cast<int>(std::ceil(c.y0 + height - 1e-3f))}};
    EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Clip, area}, {OpKind::Image}, {OpKind::PopClip}}));
    const auto ops = frame.ops.ops();
    EXPECT_EQ(ops.back().kind, OpKind::PopClip);

    // The cut is symmetric: the colour boundary sits in the middle of the window.
    const QImage shown = paintFrame(frame.ops, c.window);
    const int middle = c.window.width / 2;
    EXPECT_TRUE(near(pixelAt(shown, middle - 3, c.window.height / 2), {200, 40, 40, 255}, 2));
    EXPECT_TRUE(near(pixelAt(shown, middle + 2, c.window.height / 2), {40, 40, 200, 255}, 2));
  }
}

TEST_F(BackgroundTest, ScaledCopyIsReusedUntilTheWindowOrPixelRatioChanges) {
  const QImage source = picture(2560, 1440);
  auto drawnKey = [&](Size window, float pxPerDp) {
    frame.start(window, pxPerDp);
    ui::paintCoverImage(&source, frame.ctx);
    const auto images = ofKind(frame.ops, OpKind::Image);
    return images.empty() ? qint64{0} : frame.ops.imageAt(images.front().op.index).cacheKey();
  };
  const qint64 first = drawnKey({1180, 760}, 1);
  EXPECT_EQ(drawnKey({1180, 760}, 1), first) << "same size: the copy must be reused";
  // Wider only: the height still decides the scale, so the copy still fits.
  EXPECT_EQ(drawnKey({1200, 760}, 1), first);
  const qint64 resized = drawnKey({1180, 800}, 1);
  EXPECT_NE(resized, first);
  // Twice the pixels per dp: a window of the same dp size has twice the device pixels.
  const qint64 dense = drawnKey({2360, 1520}, 2);
  EXPECT_NE(dense, resized);
  EXPECT_EQ(frame.ops.imageAt(ofKind(frame.ops, OpKind::Image).front().op.index).width(),
            std::lround(2560 * (1520.0f / 1440)));
}

TEST_F(BackgroundTest, ScaledCopyPaintsWhatThePictureUnderTheTransformPaints) {
  // A picture with detail in both directions, drawn the plain way for comparison.
  QImage source(2560, 1440, QImage::Format_RGB32);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x)
      source.setPixel(x, y, qRgb((x / 160) * 16, (y / 90) * 16, ((x + y) / 200) * 20 % 256));
  const Size window{1000, 700};
  const float s = std::max(1000.0f / 2560, 700.0f / 1440);
  const float x0 = (1000 - 2560 * s) / 2, y0 = (700 - 1440 * s) / 2;

  QImage expected(window.width, window.height, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(x0, y0);
    painter.scale(s, s);
    painter.drawImage(0, 0, source);
  }
  frame.start(window);
  ui::paintCoverImage(&source, frame.ctx);
  const QImage shown = paintFrame(frame.ops, window);
  // Away from the blocks' edges the two filters agree exactly; near them they may blend a little.
  for (const auto& [x, y] : {std::pair{40, 30}, {500, 350}, {960, 660}, {250, 600}, {730, 90}}) {
    SCOPED_TRACE(::testing::Message() << "at " << x << "," << y);
    EXPECT_TRUE(near(pixelAt(shown, x, y), pixelAt(expected, x, y), 6));
  }
}

TEST_F(BackgroundTest, PlainAndGradientBackgroundsFollowThePalette) {
  const Size window{400, 300};
  theme::applyTheme(theme::ThemeChoice::Candy);

  theme::detail::setCurrentBackground(theme::BackgroundChoice::Pure);
  frame.start(window);
  ui::paintBackground(frame.ctx, theme::currentPalette(), theme::currentBackground(), nullptr);
  EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Fill, Rect::of(window), palette().bg}}));
  EXPECT_EQ(frame.ops.ops().size(), 1u);
  const QImage plain = paintFrame(frame.ops, window);
  for (const auto& [x, y] : {std::pair{0, 0}, {399, 299}, {200, 150}})
    EXPECT_EQ(pixelAt(plain, x, y), palette().bg);

  theme::detail::setCurrentBackground(theme::BackgroundChoice::FlowingLight);
  frame.start(window);
  ui::paintBackground(frame.ctx, theme::currentPalette(), theme::currentBackground(), nullptr);
  const auto gradients = ofKind(frame.ops, OpKind::Gradient);
  ASSERT_EQ(gradients.size(), 1u);
  const gui::Op& g = gradients.front().op;
  EXPECT_EQ(gradients.front().rect, Rect::of(window));
  EXPECT_EQ(g.from, (gui::PointF{0, 0}));
  EXPECT_EQ(g.to, (gui::PointF{400, 300}));
  EXPECT_EQ(g.color, Color::hex(0xFFF4FAFF));
  EXPECT_EQ(g.color2, Color::hex(0xFF8FC3FF));
  const QImage gradient = paintFrame(frame.ops, window);
  EXPECT_TRUE(near(pixelAt(gradient, 0, 0), Color::hex(0xFFF4FAFF), 1));
  EXPECT_TRUE(near(pixelAt(gradient, 399, 299), Color::hex(0xFF8FC3FF), 1));

  // Another theme, other ends.
  theme::applyTheme(theme::ThemeChoice::Mint);
  frame.start(window);
  ui::paintBackground(frame.ctx, theme::currentPalette(), theme::currentBackground(), nullptr);
  EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Gradient, Rect::of(window), palette().bg}}));
  EXPECT_EQ(ofKind(frame.ops, OpKind::Gradient).front().op.color2, palette().glow);
  // Both ends are opaque: the gradient covers every pixel and no fill goes under it.
  EXPECT_TRUE(ofKind(frame.ops, OpKind::Fill).empty()) << gui::describe(frame.ops);
}

TEST_F(BackgroundTest, FailedPictureShowsExactlyTheFill) {
  const Size window{320, 200};
  pictures::setPictureWork(pictures::PictureWork::Caller);
  const std::span<const std::byte> png = pictures::encodedPicture(pictures::StoredPicture::A);
  const std::span<const std::byte> junk = std::as_bytes(std::span("no picture", 10));
  // A picture cut short (its header still says its size) and one that is no picture at all.
  pictures::detail::setPictureSources({png.first(4096), junk, png.first(4096), junk});
  for (auto background : {theme::BackgroundChoice::StarlightGirl, theme::BackgroundChoice::SunnySea,
                          theme::BackgroundChoice::CoralSunset, theme::BackgroundChoice::MoonlitPool}) {
    SCOPED_TRACE(theme::Label(background));
    theme::detail::setCurrentBackground(background);
    frame.start(window);
    ui::paintBackground(frame.ctx, theme::currentPalette(), theme::currentBackground(), nullptr);
    EXPECT_EQ(pictures::pictureStatus(*ui::storedPictureOf(background)), pictures::PictureStatus::Failed);
    EXPECT_EQ(frame.ops.ops().size(), 1u) << gui::describe(frame.ops);
    EXPECT_EQ(pixelAt(paintFrame(frame.ops, window), 160, 100), palette().bg);
  }
  ui::paintCoverImage(nullptr, frame.ctx);
  EXPECT_EQ(frame.ops.ops().size(), 1u);
  pictures::detail::setPictureSources({});
}

TEST(BackgroundPictures, EachBackgroundShowsItsPictureAndTheCycleFindsTheNext) {
  using P = pictures::StoredPicture;
  const struct {
    std::int64_t background;
    std::optional<P> shown;
    P next;
  } cases[] = {
      {0, P::A, P::B},          {1, std::nullopt, P::B}, {2, std::nullopt, P::B},
      {3, P::B, P::C},          {4, P::C, P::D},         {5, P::D, P::A},
      {6, std::nullopt, P::B},  {-1, std::nullopt, P::B}, {9, std::nullopt, P::B},
  };
  for (const auto& c : cases) {
    const auto background = static_cast<theme::BackgroundChoice>(c.background);
    EXPECT_EQ(ui::storedPictureOf(background), c.shown) << c.background;
    EXPECT_EQ(ui::nextPictureAfter(background), c.next) << c.background;
  }
}

TEST_F(BackgroundTest, EachPictureBackgroundDrawsItsOwnPicture) {
  pictures::setPictureWork(pictures::PictureWork::Caller);
  pictures::decodePictures(pictures::DecodeMode::Parallel);
  const std::pair<theme::BackgroundChoice, pictures::StoredPicture> cases[] = {
      {theme::BackgroundChoice::StarlightGirl, pictures::StoredPicture::A},
      {theme::BackgroundChoice::SunnySea, pictures::StoredPicture::B},
      {theme::BackgroundChoice::CoralSunset, pictures::StoredPicture::C},
      {theme::BackgroundChoice::MoonlitPool, pictures::StoredPicture::D},
  };
  for (const auto& [background, stored] : cases) {
    const QImage* source = pictures::decodedPicture(stored);
    ASSERT_NE(source, nullptr);
    SCOPED_TRACE(theme::Label(background));
    // A window of the picture's own size shows it pixel for pixel.
    const Size window{source->width(), source->height()};
    theme::detail::setCurrentBackground(background);
    frame.start(window);
    ui::paintBackground(frame.ctx, theme::currentPalette(), theme::currentBackground(), nullptr);
    // The opaque picture covers every pixel: no fill under it.
    EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Clip, Rect::of(window)}, {OpKind::Image, Rect::of(window)}}));
    EXPECT_TRUE(ofKind(frame.ops, OpKind::Fill).empty()) << gui::describe(frame.ops);
    const auto images = ofKind(frame.ops, OpKind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(frame.ops.imageAt(images.front().op.index) == *source);
  }
}

// Counts the window's redraw requests; a test waits on it for what the picture worker does.
class RedrawLatch final : public Invalidator {
 public:
  // Notifies under the lock, so a test that has seen the count may end and destroy this at once.
  void invalidate() override {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  unsigned long count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Waits until `done` holds, checking it again after every redraw request.
  template <typename Predicate>
  void waitUntil(Predicate done) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto seen = count_;
      lock.unlock();
      if (done()) return;
      lock.lock();
      changed_.wait(lock, [&] { return count_ != seen; });
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned long count_ = 0;
};

// The real frame driver over a UI that asks for redraws, with clicks through the router.
struct DecodingTest : ::testing::Test {
  static constexpr Size window{1180, 760};
  testing::OwnConfigDir config;  // first: the clicks below write the appearance file
  gui::Shaper shaper;
  FixedFeeds feeds = FixedFeeds::failing("offline");
  State state{feeds};
  RedrawLatch redraw;
  ui::UI ui{shaper, nullptr, &redraw, state};
  gui::testing::Frame frame{window};
  gui::Router router;

  DecodingTest() {
    pictures::setPictureWork(pictures::PictureWork::Worker);
    pictures::detail::setPictureSources({});
    theme::applyTheme(theme::ThemeChoice::Sky);
    theme::detail::setCurrentBackground(theme::BackgroundChoice::Pure);
  }
  void draw() {
    frame.start(window);
    ui.frame(frame.ctx, std::chrono::system_clock::now());
    router.frame(frame.ops);
  }
  void click(const gui::PointerTarget& target) {
    gui::testing::click(router, frame.ops, target);
  }
  // The one picture drawn behind everything, and where it lands (a copy: ofKind's list is
  // gone once this returns).
  std::optional<gui::Op> backgroundImage() const {
    const auto images = ofKind(frame.ops, OpKind::Image);
    if (images.empty()) return std::nullopt;
    return images.front().op;
  }
};

TEST_F(DecodingTest, ClickOnAPictureStillDecodingShowsItsPreviewThenThePicture) {
  // The worker is held at the start of decoding B, the picture after the plain background.
  auto decoding = std::make_shared<std::latch>(1);
  auto release = std::make_shared<std::latch>(1);
  pictures::detail::setBeforeDecode([decoding, release](pictures::StoredPicture p) {
    if (p != pictures::StoredPicture::B) return;
    decoding->count_down();
    release->wait();
  });
  draw();  // the plain background asks for B ahead of the click
  decoding->wait();

  click(ui.controls.backgroundBtn);
  // Guards against a frame that waits for the held decode; not a measure of time.
  auto clicked = std::async(std::launch::async, [this] { draw(); });
  if (clicked.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    release->count_down();
    clicked.wait();
    FAIL() << "the frame waited for the decode";
  }
  ASSERT_EQ(theme::currentBackground(), theme::BackgroundChoice::SunnySea);
  EXPECT_EQ(pictures::pictureStatus(pictures::StoredPicture::B), pictures::PictureStatus::Pending);
  const pictures::CoverFit fit = pictures::coverFit({2560, 1440}, {window.width, window.height});
  std::optional<gui::Op> drawn = backgroundImage();
  ASSERT_TRUE(drawn) << gui::describe(frame.ops);
  const QImage& preview = frame.ops.imageAt(drawn->index);
  EXPECT_TRUE(preview == *pictures::previewPicture(pictures::StoredPicture::B));
  // Stretched over the area the picture will cover.
  EXPECT_NEAR(drawn->from.x, fit.x0, 1e-3);
  EXPECT_NEAR(drawn->from.y, fit.y0, 1e-3);
  EXPECT_NEAR(drawn->to.x * static_cast<float>(preview.width()), fit.width, 1e-2);
  EXPECT_NEAR(drawn->to.y * static_cast<float>(preview.height()), fit.height, 1e-2);

  const unsigned long before = redraw.count();
  release->count_down();
  // The decode's end asks for a frame.
  redraw.waitUntil([&] { return redraw.count() > before; });
  ASSERT_EQ(pictures::pictureStatus(pictures::StoredPicture::B), pictures::PictureStatus::Ready);
  draw();
  const QImage decoded = *pictures::decodeBackground(pictures::encodedPicture(pictures::StoredPicture::B)).image;
  drawn = backgroundImage();
  ASSERT_TRUE(drawn);
  // The first frame after the decode shows the picture sharp: its copy for this window exactly.
  EXPECT_TRUE(frame.ops.imageAt(drawn->index) ==
              decoded.scaled(QSize(fit.copy.width, fit.copy.height), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation));
  // Then C, the next picture in the cycle, is decoded ahead of its click.
  redraw.waitUntil([&] { return redraw.count() > before + 1; });
  EXPECT_EQ(pictures::pictureStatus(pictures::StoredPicture::C), pictures::PictureStatus::Ready);
  pictures::detail::setBeforeDecode({});
}

}  // namespace
}  // namespace korvane
