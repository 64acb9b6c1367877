#include <algorithm>
#include <cmath>

#include <QImage>

#include "theme/pictures.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace korvane::ui {

using gui::Rect;
using gui::Size;

namespace {

// Scaling picture A (5120 × 2176) down to a window smoothly costs tens of milliseconds, far more
// than a frame may take, and the painter would pay it on every frame. So the picture is scaled
// once per window size (device pixels, so a change of pixel ratio counts too) and the frames draw
// that copy. Used only on the GUI thread; one entry, since only one background shows at a time.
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

}  // namespace

void paintCoverImage(const QImage* image, Context& ctx) {
  if (image == nullptr || image->isNull()) return;
  const float w = static_cast<float>(image->width());
  const float h = static_cast<float>(image->height());
  const float windowWidth = static_cast<float>(ctx.constraints.max.x);
  const float windowHeight = static_cast<float>(ctx.constraints.max.y);
  const float s = std::max(windowWidth / w, windowHeight / h);
  const float x0 = (windowWidth - w * s) / 2;
  const float y0 = (windowHeight - h * s) / 2;

  // The picture's own area under the transform, in window pixels.
  const float right = x0 + w * s;
  const float bottom = y0 + h * s;
  const QSize scaledSize(std::max(1, static_cast<int>(std::lround(w * s))),
                         std::max(1, static_cast<int>(std::lround(h * s))));
  const QImage& scaled = scaledCopy(*image, scaledSize);

  const Rect area{{floorSnapped(x0), floorSnapped(y0)}, {ceilSnapped(right), ceilSnapped(bottom)}};
  gui::OpScope clip = ctx.ops->pushClip(area);
  // The copy is whole pixels in size; the remaining fraction of a pixel goes into its scale, so
  // picture pixel (x, y) still lands at (s·x + x0, s·y + y0).
  ctx.ops->image(scaled, {x0, y0},
                 {w * s / static_cast<float>(scaledSize.width()),
                  h * s / static_cast<float>(scaledSize.height())});
}

void UI::paintBackground(Context& ctx) {
  const theme::themeSpec& palette = theme::currentPalette();
  const Size window{ctx.constraints.max.x, ctx.constraints.max.y};
  ctx.ops->fillRect(Rect::of(window), palette.bg);
  const theme::BackgroundChoice background = theme::currentBackground();
  if (background == theme::BackgroundChoice::FlowingLight) {
    ctx.ops->linearGradient(Rect::of(window), {0, 0}, palette.bg,
                            {static_cast<float>(window.width), static_cast<float>(window.height)},
                            palette.glow);
    return;
  }
  // Pictures 0, 3, 4, 5; null for the plain background and for a picture that failed to decode.
  paintCoverImage(theme::backgroundPicture(background), ctx);
}

}  // namespace korvane::ui
