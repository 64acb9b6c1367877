// Several labels sit straight on the background picture with no card behind them: the title, the
// subtitle and the status line across the top, the section headers (which scroll with the body, so
// they can sit anywhere down the left side) and the footer. The program draws no veil over a
// picture, so each picture must keep dark text legible there by itself. These tests look at every
// stored picture the way the window shows it (cover-scaled to typical window shapes), soften it
// over about one line of text, and require WCAG contrast for every theme's `text` and `muted`.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/decode.h"
#include "pictures/pictures.h"
#include "theme/theme.h"

namespace korvane::pictures {
namespace {

using theme::PaletteEntry;
using theme::paletteTable;

double linear(double channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b) {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double contrast(double first, double second) {
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The part of the picture that a window of this size shows, scaled to the window: the same cover
// rule the painter uses (larger scale of the two axes, centred, the overflow cut at both ends).
QImage coverScaled(const QImage& picture, int width, int height) {
  const double scale = std::max(static_cast<double>(width) / picture.width(),
                                static_cast<double>(height) / picture.height());
  const double shownWidth = width / scale, shownHeight = height / scale;
  const QRect shown(static_cast<int>(std::lround((picture.width() - shownWidth) / 2)),
                    static_cast<int>(std::lround((picture.height() - shownHeight) / 2)),
                    static_cast<int>(std::lround(shownWidth)),
                    static_cast<int>(std::lround(shownHeight)));
  return picture.copy(shown)
      .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

// Relative luminance of the average colour of any square of the image, as if the picture were
// blurred over that square. Summed-area tables of the three channels make each average four
// lookups, so every box position of a region can be tried.
struct DarkestBox {
  double luminance = 1.0;
  int x = 0, y = 0;
};

class BoxAverages {
 public:
  explicit BoxAverages(const QImage& image) : width_(image.width()) {
    const int h = image.height();
    for (auto& s : sums_) s.assign(static_cast<std::size_t>((width_ + 1) * (h + 1)), 0.0);
    for (int y = 0; y < h; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      double row[3] = {0, 0, 0};
      for (int x = 0; x < width_; ++x) {
        row[0] += qRed(line[x]), row[1] += qGreen(line[x]), row[2] += qBlue(line[x]);
        for (int c = 0; c < 3; ++c) sums_[c][at(x + 1, y + 1)] = sums_[c][at(x + 1, y)] + row[c];
      }
    }
  }

  // The darkest `box` × `box` square fully inside `region`, tried every second pixel.
  DarkestBox darkest(const QRect& region, int box) const {
    DarkestBox darkest;
    const double area = static_cast<double>(box) * box;
    for (int y = region.top(); y + box <= region.top() + region.height(); y += 2) {
      for (int x = region.left(); x + box <= region.left() + region.width(); x += 2) {
        double mean[3];
        for (int c = 0; c < 3; ++c) {
          mean[c] = (sums_[c][at(x + box, y + box)] - sums_[c][at(x, y + box)] -
                     sums_[c][at(x + box, y)] + sums_[c][at(x, y)]) /
                    area;
        }
        const double l = luminance(mean[0], mean[1], mean[2]);
        if (l < darkest.luminance) darkest = {l, x, y};
      }
    }
    return darkest;
  }

 private:
  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y * (width_ + 1) + x); }
  int width_;
  std::vector<double> sums_[3];
};

double luminance(Color colour) { return luminance(colour.r, colour.g, colour.b); }

TEST(LuminanceAndContrast, FollowTheWcagDefinitions) {
  const struct {
    Color first, second;
    double ratio;
  } cases[] = {
      {Color::hex(0x000000FF), Color::hex(0xFFFFFFFF), 21.0},
      {Color::hex(0xFFFFFFFF), Color::hex(0xFFFFFFFF), 1.0},
      {Color::hex(0x777777FF), Color::hex(0xFFFFFFFF), 4.48},  // the well-known near miss
      {Color::hex(0x767676FF), Color::hex(0xFFFFFFFF), 4.54},  // and the darker grey that passes
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(contrast(luminance(c.first), luminance(c.second)), c.ratio, 0.05)
        << std::hex << c.first.rgba() << " on " << c.second.rgba();
  }
}

TEST(LabelsOnPictures, DarkestBoxIsFoundAndScaledLikeThePainter) {
  // A light picture with one dark square: the darkest box sits on the square, at its place after
  // the cover scale (a 2:1 picture in a 1:1 window loses a quarter of its width at each side).
  QImage picture(400, 200, QImage::Format_RGB32);
  picture.fill(qRgb(240, 240, 240));
  for (int y = 80; y < 120; ++y) {
    for (int x = 150; x < 190; ++x) picture.setPixel(x, y, qRgb(20, 20, 20));
  }
  const QImage shown = coverScaled(picture, 100, 100);
  ASSERT_EQ(shown.size(), QSize(100, 100));
  EXPECT_EQ(qRed(shown.pixel(5, 5)), 240);
  const BoxAverages averages(shown);
  const DarkestBox darkest = averages.darkest(QRect(0, 0, 100, 100), 20);
  EXPECT_LT(darkest.luminance, 0.05);
  EXPECT_NEAR(darkest.x, (150 - 100) / 2, 2);
  EXPECT_NEAR(darkest.y, 80 / 2, 2);
  // Outside the region the square does not count.
  EXPECT_GT(averages.darkest(QRect(50, 0, 50, 100), 20).luminance, 0.8);
}

TEST(LabelsOnPictures, DarkTextReadsWhereLabelsSitWithoutACard) {
  // Typical window shapes in pixels: the initial size, the minimum, a maximised 16:9 and an
  // ultra-wide screen. One box is about a line of text at one pixel per dp.
  const QSize windows[] = {{1180, 760}, {760, 520}, {1920, 1040}, {2560, 1040}};
  constexpr int box = 24;
  const struct {
    StoredPicture picture;
    const char* name;
  } pictures[] = {{StoredPicture::A, "A 星光少女"},
                  {StoredPicture::B, "B 晴海泳装"},
                  {StoredPicture::C, "C 珊瑚夕照"},
                  {StoredPicture::D, "D 月夜泳池"}};
  for (const auto& p : pictures) {
    const DecodedPicture decoded = decodeBackground(encodedPicture(p.picture));
    ASSERT_TRUE(decoded.image.has_value()) << p.name << ": " << decoded.error;
    // Downscale once to the largest window first, so the big picture is not filtered four times.
    const QImage picture = decoded.image->scaledToHeight(1440, Qt::SmoothTransformation);
    double worstText = 21, worstMuted = 21;
    for (const QSize& window : windows) {
      const BoxAverages averages(coverScaled(picture, window.width(), window.height()));
      const QRect top(0, 0, window.width(), static_cast<int>(window.height() * 0.12));
      const QRect left(0, 0, static_cast<int>(window.width() * 0.45), window.height());
      for (const QRect& region : {top, left}) {
        const DarkestBox darkest = averages.darkest(region, box);
        for (const PaletteEntry& entry : paletteTable()) {
          std::ostringstream where;
          where << p.name << ", window " << window.width() << "x" << window.height()
                << ", theme " << Label(entry.theme) << ", darkest box at " << darkest.x << ","
                << darkest.y << " (luminance " << darkest.luminance << ")";
          const double text = contrast(luminance(entry.palette.text), darkest.luminance);
          const double muted = contrast(luminance(entry.palette.muted), darkest.luminance);
          EXPECT_GE(text, 4.5) << "text on " << where.str();
          EXPECT_GE(muted, 3.0) << "muted on " << where.str();
          worstText = std::min(worstText, text);
          worstMuted = std::min(worstMuted, muted);
        }
      }
    }
    std::cout << p.name << ": lowest contrast of text " << worstText << ":1, of muted "
              << worstMuted << ":1\n";
  }
}

}  // namespace
}  // namespace korvane::pictures
