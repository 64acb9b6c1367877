#include <algorithm>
#include <cmath>

#include <QImage>

#include <functional>
#include <optional>

#include "pictures/decode.h"
#include "pictures/pictures.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace korvane::ui {

using gui::Rect;
using gui::Size;

namespace {

// Scaling a picture down to a window smoothly costs tens of milliseconds for picture A
// (5120 × 2176), far more than a frame may take, and the painter would pay it on every frame. So
// the picture is scaled once per window size (device pixels, so a change of pixel ratio counts
// too) and the frames draw that copy. Used only on the GUI thread; one entry, since only one
// picture is passed here at a time. The dashboard's own pictures keep their copies in the theme
// (pictures::coverCopy), made off this thread.
struct ScaledPicture {
  qint64 source = 0;
  QSize size;
  QImage image;
};

const QImage& scaledCopy(const QImage& picture, QSize size) {
  static ScaledPicture cache;
  if (cache.image.isNull() || cache.source != picture.cacheKey() || cache.size != size) {
    cache.image = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cache.source = picture.cacheKey();
    cache.size = size;
  }
  return cache.image;
}

// Whole pixels that contain [low, high]. Float noise on an axis that fits exactly (999.99994 for
// 1000) must not widen the clip by a pixel, so values within a thousandth of a pixel snap.
int floorSnapped(float v) { return static_cast<int>(std::floor(v + 1e-3f)); }
int ceilSnapped(float v) { return static_cast<int>(std::ceil(v - 1e-3f)); }

pictures::PixelSize windowOf(const Context& ctx) {
  return {ctx.constraints.max.x, ctx.constraints.max.y};
}

// Where a copy `copy` pixels long starts on an axis `window` pixels long: the whole pixel nearest
// to the picture's own start, kept so that the copy still covers the window (a copy made for the
// window is never shorter than it).
float wholeStart(float start, int copy, int window) {
  return static_cast<float>(std::min(0, std::max(window - copy, static_cast<int>(std::lround(start)))));
}

// Whether `image` is the copy made for this window (its size is the fit's whole-pixel size).
bool isCopyFor(const QImage& image, const pictures::CoverFit& fit) {
  return image.width() == fit.copy.width && image.height() == fit.copy.height;
}

// Draws `image`, whatever its size, stretched over the picture's area of `fit`, clipped to that
// area: picture pixel (x, y) lands at (s·x + x0, s·y + y0) as if the picture itself were drawn.
// The copy made for this window is drawn pixel for pixel instead, from the nearest whole pixel:
// stretching it by the last fraction of a pixel would send the whole window through the bilinear
// filter (about six times the cost of a plain copy, most of a frame at 2x) for a shift of at most
// half a pixel that nobody can see.
void drawCovering(const QImage& image, const pictures::CoverFit& fit, Context& ctx) {
  const Rect area{{floorSnapped(fit.x0), floorSnapped(fit.y0)},
                  {ceilSnapped(fit.x0 + fit.width), ceilSnapped(fit.y0 + fit.height)}};
  gui::OpScope clip = ctx.ops->pushClip(area);
  if (isCopyFor(image, fit)) {
    const pictures::PixelSize window = windowOf(ctx);
    ctx.ops->image(image,
                   {wholeStart(fit.x0, fit.copy.width, window.width),
                    wholeStart(fit.y0, fit.copy.height, window.height)},
                   {1, 1}, gui::Layer::Backdrop);
    return;
  }
  ctx.ops->image(image, {fit.x0, fit.y0},
                 {fit.width / static_cast<float>(image.width()),
                  fit.height / static_cast<float>(image.height())},
                 gui::Layer::Backdrop);
}

}  // namespace

std::optional<pictures::StoredPicture> storedPictureOf(theme::BackgroundChoice background) {
  switch (background) {
    case theme::BackgroundChoice::StarlightGirl:
      return pictures::StoredPicture::A;
    case theme::BackgroundChoice::SunnySea:
      return pictures::StoredPicture::B;
    case theme::BackgroundChoice::CoralSunset:
      return pictures::StoredPicture::C;
    case theme::BackgroundChoice::MoonlitPool:
      return pictures::StoredPicture::D;
    default:
      return std::nullopt;
  }
}

pictures::StoredPicture nextPictureAfter(theme::BackgroundChoice background) {
  auto value = static_cast<std::int64_t>(background);
  if (value < 0 || value >= theme::backgroundCount) value = 0;
  // Two pictures are never more than three clicks apart, so this always ends.
  for (;;) {
    value = (value + 1) % theme::backgroundCount;
    if (auto picture = storedPictureOf(static_cast<theme::BackgroundChoice>(value))) return *picture;
  }
}

void paintCoverImage(const QImage* image, Context& ctx) {
  if (image == nullptr || image->isNull()) return;
  const pictures::CoverFit fit = pictures::coverFit({image->width(), image->height()}, windowOf(ctx));
  // The copy is whole pixels in size; the remaining fraction of a pixel goes into its scale.
  drawCovering(scaledCopy(*image, QSize(fit.copy.width, fit.copy.height)), fit, ctx);
}

void paintBackground(Context& ctx, const theme::themeSpec& palette,
                     theme::BackgroundChoice background, Invalidator* redrawWindow) {
  const Size window{ctx.constraints.max.x, ctx.constraints.max.y};
  // The picture on screen is decoded first, then the next one the background button reaches, so
  // that a click usually finds its picture ready; each at the size this window shows it, and no
  // other picture stays decoded. Each call after the first only keeps the order.
  std::function<void()> redraw;
  if (redrawWindow != nullptr) redraw = [redrawWindow] { redrawWindow->invalidate(); };
  const std::optional<pictures::StoredPicture> shown = storedPictureOf(background);
  const pictures::StoredPicture next = nextPictureAfter(background);
  pictures::keepDecoded(shown, next);
  if (shown) pictures::requestPicture(*shown, true, redraw, windowOf(ctx));
  pictures::requestPicture(next, false, redraw, windowOf(ctx));

  // What goes over the plain fill: the picture's copy for this window (or the picture itself, for
  // the frame or two until the worker has made one), or while the picture is pending its tiny
  // preview, which the painter's bilinear filter blurs into a soft likeness of the picture.
  const QImage* over = nullptr;
  pictures::CoverFit fit;
  pictures::CoverCopy copy;
  const pictures::PixelSize size = shown ? pictures::pictureSize(*shown) : pictures::PixelSize{};
  // A damaged picture has no size: it cannot decode either, and the plain fill stays.
  if (size.width > 0 && size.height > 0) {
    fit = pictures::coverFit(size, windowOf(ctx));
    const pictures::PictureStatus status = pictures::pictureStatus(*shown);
    // Asked even while the picture is pending: the worker then makes the copy for this window as
    // soon as the picture is decoded, so the first frame that shows it shows it sharp. While the
    // size changes this gives the copy of an earlier size, scaled by the painter's cheaper filter.
    copy = pictures::coverCopy(*shown, windowOf(ctx), redraw);
    if (status == pictures::PictureStatus::Pending) {
      over = pictures::previewPicture(*shown);
    } else if (status == pictures::PictureStatus::Ready) {
      over = !copy.image.isNull() ? &copy.image : pictures::decodedPicture(*shown);
    }
  }

  // The plain fill only where nothing opaque covers every pixel: the flowing light's gradient
  // does (both its colours are opaque), and so does an opaque copy for this window, drawn pixel
  // for pixel. A full-window fill is a sizeable part of a frame at 2x.
  const bool gradient = background == theme::BackgroundChoice::FlowingLight;
  const bool opaqueGradient = gradient && palette.bg.a == 255 && palette.glow.a == 255;
  const bool coveringCopy = over == &copy.image && !copy.image.hasAlphaChannel() && isCopyFor(copy.image, fit);
  if (!opaqueGradient && !coveringCopy) ctx.ops->fillRect(Rect::of(window), palette.bg, gui::Layer::Backdrop);
  if (gradient) {
    ctx.ops->linearGradient(Rect::of(window), {0, 0}, palette.bg,
                            {static_cast<float>(window.width), static_cast<float>(window.height)},
                            palette.glow, gui::Layer::Backdrop);
  }
  if (over != nullptr) drawCovering(*over, fit, ctx);
}

}  // namespace korvane::ui
