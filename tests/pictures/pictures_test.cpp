#include "pictures/pictures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pictures/decode.h"

namespace korvane::pictures {
namespace {

std::vector<std::byte> fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::byte> bytes;
  char chunk[65536];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    const auto* begin = reinterpret_cast<const std::byte*>(chunk);
    bytes.insert(bytes.end(), begin, begin + file.gcount());
  }
  return bytes;
}

unsigned bigEndian(std::span<const std::byte> bytes, std::size_t at, int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | std::to_integer<unsigned>(bytes[at + i]);
  return value;
}

struct Header {
  std::string kind;  // "png", or the JPEG frame marker that was found, e.g. "SOF2"
  unsigned width = 0, height = 0;
  unsigned bitDepth = 0;    // PNG; bits per sample for JPEG
  unsigned colourType = 0;  // PNG: 2 is RGB without alpha
  unsigned interlace = 0;   // PNG
  unsigned components = 0;  // JPEG
};

// Reads the header the way any decoder would, independently of Qt.
Header readHeader(std::span<const std::byte> bytes) {
  Header header;
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() > 33 && std::memcmp(bytes.data(), png, 8) == 0 &&
      bigEndian(bytes, 12, 4) == bigEndian(std::as_bytes(std::span("IHDR", 4)), 0, 4)) {
    header.kind = "png";
    header.width = bigEndian(bytes, 16, 4);
    header.height = bigEndian(bytes, 20, 4);
    header.bitDepth = bigEndian(bytes, 24, 1);
    header.colourType = bigEndian(bytes, 25, 1);
    header.interlace = bigEndian(bytes, 28, 1);
    return header;
  }
  if (bytes.size() < 4 || bigEndian(bytes, 0, 2) != 0xFFD8) return header;
  // Walk the JPEG segments up to the first frame header.
  for (std::size_t at = 2; at + 4 <= bytes.size();) {
    if (bigEndian(bytes, at, 1) != 0xFF) break;
    const unsigned marker = bigEndian(bytes, at + 1, 1);
    const unsigned length = bigEndian(bytes, at + 2, 2);
    if (marker >= 0xC0 && marker <= 0xC3 && at + 10 <= bytes.size()) {
      header.kind = "SOF" + std::to_string(marker - 0xC0);
      header.bitDepth = bigEndian(bytes, at + 4, 1);
      header.height = bigEndian(bytes, at + 5, 2);
      header.width = bigEndian(bytes, at + 7, 2);
      header.components = bigEndian(bytes, at + 9, 1);
      return header;
    }
    at += 2 + length;
  }
  return header;
}

const struct StoredCase {
  StoredPicture picture;
  const char* file;
  Header header;
  std::size_t minBytes, maxBytes;
} storedCases[] = {
    {StoredPicture::A, "backgrounds/a-starlight-girl.png", {"png", 5120, 2176, 8, 2, 0, 0},
     7'000'000, 8'200'000},
    {StoredPicture::B, "backgrounds/b-sunny-sea.jpg", {"SOF2", 2560, 1440, 8, 0, 0, 3},
     650'000, 710'000},
    {StoredPicture::C, "backgrounds/c-coral-sunset.jpg", {"SOF2", 2560, 1440, 8, 0, 0, 3},
     650'000, 710'000},
    {StoredPicture::D, "backgrounds/d-moonlit-pool.jpg", {"SOF2", 2560, 1440, 8, 0, 0, 3},
     650'000, 710'000},
};

TEST(StoredPictures, AreBuiltInUnchangedWithTheirFormatsAndSizes) {
  for (const StoredCase& c : storedCases) {
    SCOPED_TRACE(c.file);
    const std::span<const std::byte> bytes = encodedPicture(c.picture);
    const std::vector<std::byte> onDisk = fileBytes(std::filesystem::path(KORVANE_ASSETS_DIR) / c.file);
    ASSERT_FALSE(onDisk.empty());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), onDisk.begin(), onDisk.end()))
        << "built-in " << bytes.size() << " bytes, file " << onDisk.size();
    EXPECT_GE(bytes.size(), c.minBytes);
    EXPECT_LE(bytes.size(), c.maxBytes);

    const Header header = readHeader(bytes);
    EXPECT_EQ(header.kind, c.header.kind);
    EXPECT_EQ(header.width, c.header.width);
    EXPECT_EQ(header.height, c.header.height);
    EXPECT_EQ(header.bitDepth, c.header.bitDepth);
    EXPECT_EQ(header.colourType, c.header.colourType);
    EXPECT_EQ(header.interlace, c.header.interlace);
    EXPECT_EQ(header.components, c.header.components);
  }
}

TEST(DecodeBackground, DecodesEveryStoredPicture) {
  for (const StoredCase& c : storedCases) {
    SCOPED_TRACE(c.file);
    const DecodedPicture decoded = decodeBackground(encodedPicture(c.picture));
    ASSERT_TRUE(decoded.image.has_value()) << decoded.error;
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.image->size(), QSize(static_cast<int>(c.header.width),
                                           static_cast<int>(c.header.height)));
    EXPECT_FALSE(decoded.image->hasAlphaChannel());
  }
}

std::vector<std::byte> bytesOf(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int v : values) bytes.push_back(static_cast<std::byte>(v));
  return bytes;
}

TEST(DecodeBackground, DamagedOrForeignDataGivesAnErrorAndNoImage) {
  const std::span<const std::byte> png = encodedPicture(StoredPicture::A);
  const std::span<const std::byte> jpeg = encodedPicture(StoredPicture::B);
  std::vector<std::byte> scrambledPng(png.begin(), png.begin() + 4096);
  for (std::size_t i = 33; i < scrambledPng.size(); ++i) scrambledPng[i] = std::byte{0x5A};
  std::vector<std::byte> scrambledJpeg(jpeg.begin(), jpeg.begin() + 4096);
  for (std::size_t i = 2; i < scrambledJpeg.size(); ++i) scrambledJpeg[i] = std::byte{0x00};
  // A complete, valid GIF: decodable by Qt, but not a format the pictures may use.
  const std::vector<std::byte> gif = bytesOf({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                                              0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0, 1, 0, 1,
                                              0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
  const struct {
    const char* name;
    std::span<const std::byte> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", std::as_bytes(std::span("not a picture at all", 20))},
      {"PNG signature only", png.first(8)},
      {"PNG with its data overwritten", scrambledPng},
      {"JPEG start marker only", jpeg.first(2)},
      {"JPEG with its segments zeroed", scrambledJpeg},
      {"GIF", gif},
  };
  for (const auto& c : cases) {
    const DecodedPicture decoded = decodeBackground(c.bytes);
    EXPECT_FALSE(decoded.image.has_value()) << c.name;
    EXPECT_NE(decoded.error, "") << c.name;
  }
}

TEST(DecodePictures, ParallelAndSequentialKeepTheSamePicturesInOrder) {
  decodePictures(DecodeMode::Sequential);
  std::vector<QImage> sequential;
  for (const StoredCase& c : storedCases) {
    ASSERT_NE(decodedPicture(c.picture), nullptr) << c.file;
    sequential.push_back(*decodedPicture(c.picture));
  }
  decodePictures(DecodeMode::Parallel);
  for (std::size_t i = 0; i < std::size(storedCases); ++i) {
    const QImage* parallel = decodedPicture(storedCases[i].picture);
    ASSERT_NE(parallel, nullptr) << storedCases[i].file;
    EXPECT_TRUE(*parallel == sequential[i]) << storedCases[i].file;
  }
}

TEST(DecodePictures, AFailedPictureStaysAbsentSilentlyAndTheOthersStay) {
  const std::span<const std::byte> png = encodedPicture(StoredPicture::A);
  const std::array<std::span<const std::byte>, storedPictureCount> sources = {
      encodedPicture(StoredPicture::A), png.first(4096),  // B: a truncated PNG
      encodedPicture(StoredPicture::C), std::as_bytes(std::span("no picture", 10))};
  for (DecodeMode mode : {DecodeMode::Sequential, DecodeMode::Parallel}) {
    detail::setPictureSources(sources);
    ::testing::internal::CaptureStderr();
    decodePictures(mode);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(decodedPicture(StoredPicture::A), nullptr);
    EXPECT_EQ(decodedPicture(StoredPicture::B), nullptr);
    EXPECT_EQ(pictureStatus(StoredPicture::B), PictureStatus::Failed);
    EXPECT_NE(decodedPicture(StoredPicture::C), nullptr);
    EXPECT_EQ(decodedPicture(StoredPicture::D), nullptr);
  }
  detail::setPictureSources({});
}

TEST(DecodePictures, KeepTheStoredPicturesAtTheirSizes) {
  decodePictures();
  EXPECT_EQ(decodedPicture(StoredPicture::A)->width(), 5120);
  EXPECT_EQ(decodedPicture(StoredPicture::D)->width(), 2560);
}

TEST(AppIcon, HoldsEverySize) {
  int argc = 1;
  char name[] = "korvane_pictures_tests";
  char* argv[] = {name, nullptr};
#ifndef _WIN32
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  const QGuiApplication application(argc, argv);  // icons are pixmaps, which need one
  const QList<QSize> sizes = appIcon().availableSizes();
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
}

TEST(Previews, AreBuiltInSmallAndShowTheirPicture) {
  const char* files[] = {"backgrounds/a-starlight-girl-preview.png",
                         "backgrounds/b-sunny-sea-preview.png",
                         "backgrounds/c-coral-sunset-preview.png",
                         "backgrounds/d-moonlit-pool-preview.png"};
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    const auto picture = static_cast<StoredPicture>(i);
    SCOPED_TRACE(files[i]);
    const std::span<const std::byte> bytes = encodedPreview(picture);
    const std::vector<std::byte> onDisk =
        fileBytes(std::filesystem::path(KORVANE_ASSETS_DIR) / files[i]);
    ASSERT_FALSE(onDisk.empty());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), onDisk.begin(), onDisk.end()));
    EXPECT_LT(bytes.size(), 16'000u);

    const QImage* preview = previewPicture(picture);
    ASSERT_NE(preview, nullptr);
    const QImage full = *decodeBackground(encodedPicture(picture)).image;
    EXPECT_EQ(preview->width(), 64);
    EXPECT_NEAR(preview->height(), 64.0 * full.height() / full.width(), 0.5);
    // The same painting: the picture reduced to the preview's size agrees with it everywhere (the
    // JPEGs' compression noise averages out over 40 × 40 pixels).
    const QImage reduced = full.scaled(preview->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int y = 0; y < preview->height(); ++y) {
      for (int x = 0; x < preview->width(); ++x) {
        const QRgb a = preview->pixel(x, y), b = reduced.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    }
    EXPECT_LE(worst, 4);
  }
}

TEST(Pictures, SizesComeFromTheHeaders) {
  detail::setPictureSources({});
  EXPECT_EQ(pictureSize(StoredPicture::A), (PixelSize{5120, 2176}));
  EXPECT_EQ(pictureSize(StoredPicture::C), (PixelSize{2560, 1440}));
  EXPECT_EQ(pictureStatus(StoredPicture::A), PictureStatus::Pending) << "nothing decodes by itself";
}

// Holds the worker at the start of chosen decodes and records the order in which it decodes.
struct WorkerProbe {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<StoredPicture> started;
  std::set<StoredPicture> held;
  int notified = 0;

  void hold(StoredPicture p) {
    std::lock_guard lock(mutex);
    held.insert(p);
  }
  void release(StoredPicture p) {
    {
      std::lock_guard lock(mutex);
      held.erase(p);
    }
    changed.notify_all();
  }
  void beforeDecode(StoredPicture p) {
    std::unique_lock lock(mutex);
    started.push_back(p);
    changed.notify_all();
    changed.wait(lock, [&] { return !held.contains(p); });
  }
  std::function<void()> notifier() {
    return [this] {
      {
        std::lock_guard lock(mutex);
        ++notified;
      }
      changed.notify_all();
    };
  }
  template <typename Predicate>
  void waitFor(Predicate done) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done(); });
  }
};

struct PictureWorker : ::testing::Test {
  WorkerProbe probe;
  PictureWorker() {
    setPictureWork(PictureWork::Worker);
    detail::setPictureSources({});
    detail::setBeforeDecode([this](StoredPicture p) { probe.beforeDecode(p); });
  }
  ~PictureWorker() override {
    // Everything asked for has ended before the probe goes.
    for (std::size_t i = 0; i < storedPictureCount; ++i) probe.release(static_cast<StoredPicture>(i));
    probe.waitFor([&] { return probe.notified == expectedNotifications; });
    detail::setBeforeDecode({});
    setCoverSettleTime(defaultCoverSettleTime);
  }
  int expectedNotifications = 0;
};

TEST_F(PictureWorker, DecodesTheUrgentPictureFirstThenTheRestInTheOrderAsked) {
  probe.hold(StoredPicture::A);
  requestPicture(StoredPicture::A, true, probe.notifier());
  probe.waitFor([&] { return probe.started.size() == 1; });
  // While A decodes: two pictures asked for ahead of time, then one the window now shows.
  requestPicture(StoredPicture::C, false, probe.notifier());
  requestPicture(StoredPicture::D, false, probe.notifier());
  requestPicture(StoredPicture::B, true, probe.notifier());
  requestPicture(StoredPicture::D, false, probe.notifier());  // asked again: keeps its place
  EXPECT_EQ(pictureStatus(StoredPicture::A), PictureStatus::Pending);
  EXPECT_EQ(decodedPicture(StoredPicture::A), nullptr);
  expectedNotifications = 4;
  probe.release(StoredPicture::A);
  probe.waitFor([&] { return probe.notified == 4; });
  EXPECT_EQ(probe.started, (std::vector<StoredPicture>{StoredPicture::A, StoredPicture::B,
                                                       StoredPicture::C, StoredPicture::D}));
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    const auto picture = static_cast<StoredPicture>(i);
    EXPECT_EQ(pictureStatus(picture), PictureStatus::Ready);
    ASSERT_NE(decodedPicture(picture), nullptr);
    EXPECT_TRUE(*decodedPicture(picture) == *decodeBackground(encodedPicture(picture)).image);
  }
  // Decoded once: asking again decodes nothing more and keeps the same image.
  const QImage* a = decodedPicture(StoredPicture::A);
  requestPicture(StoredPicture::A, true, probe.notifier());
  EXPECT_EQ(decodedPicture(StoredPicture::A), a);
  EXPECT_EQ(probe.started.size(), 4u);
}

TEST_F(PictureWorker, APictureThatFailsOnTheWorkerFailsSilently) {
  const std::span<const std::byte> png = encodedPicture(StoredPicture::A);
  std::vector<std::byte> flipped(png.begin(), png.end());
  flipped[flipped.size() / 2] ^= std::byte{0x40};  // one bit of the image data
  const std::span<const std::byte> jpeg = encodedPicture(StoredPicture::B);
  std::vector<std::byte> zeroed(jpeg.begin(), jpeg.begin() + 4096);
  std::fill(zeroed.begin() + 2, zeroed.end(), std::byte{0});
  detail::setPictureSources({png.first(4096), flipped, std::as_bytes(std::span("no picture", 10)),
                             zeroed});
  ::testing::internal::CaptureStderr();
  expectedNotifications = 4;
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    requestPicture(static_cast<StoredPicture>(i), false, probe.notifier());
  }
  probe.waitFor([&] { return probe.notified == 4; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    EXPECT_EQ(pictureStatus(static_cast<StoredPicture>(i)), PictureStatus::Failed) << i;
    EXPECT_EQ(decodedPicture(static_cast<StoredPicture>(i)), nullptr) << i;
  }
  detail::setPictureSources({});
}

// How two images of the same size differ, channel by channel: the largest difference, the mean
// one, and the share of channel values more than 4 levels apart.
struct Difference {
  int largest = 0;
  double mean = 0;
  double beyond4 = 0;
};
Difference differenceOf(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  Difference d;
  long long sum = 0, far = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      for (int c : {std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                    std::abs(qBlue(p[col]) - qBlue(q[col]))}) {
        d.largest = std::max(d.largest, c);
        sum += c;
        far += c > 4;
      }
    }
  }
  const double values = 3.0 * x.width() * x.height();
  d.mean = static_cast<double>(sum) / values;
  d.beyond4 = static_cast<double>(far) / values;
  return d;
}

// What the window showed before pictures were decoded at the size they are shown: the full
// picture smooth-scaled to the window's copy.
QImage fullPictureScaled(StoredPicture picture, PixelSize window) {
  const QImage full = *decodeBackground(encodedPicture(picture)).image;
  const PixelSize size = coverFit({full.width(), full.height()}, window).copy;
  return full.scaled(QSize(size.width, size.height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST_F(PictureWorker, CoverCopyIsMadeOnTheWorkerAndRebuiltOnceTheSizeSettles) {
  // Copies of 1351 × 760, 1422 × 800 and 1316 × 740 pixels: none within the JPEG's own reductions.
  const PixelSize first{1180, 760}, wider{1000, 800}, smaller{1300, 740};
  expectedNotifications = 1;
  // Asked for while the picture is pending: nothing yet, but the copy comes with the decode.
  EXPECT_TRUE(coverCopy(StoredPicture::B, first, probe.notifier()).image.isNull());
  requestPicture(StoredPicture::B, true, probe.notifier(), first);
  probe.waitFor([&] { return probe.notified == 1; });
  EXPECT_EQ(decodedPicture(StoredPicture::B), nullptr) << "decoded for the window: no full form";
  const CoverCopy ready = coverCopy(StoredPicture::B, first, probe.notifier());
  EXPECT_TRUE(ready.exact);
  EXPECT_TRUE(ready.image == fullPictureScaled(StoredPicture::B, first));

  // A larger copy: the old one until the new one is made, which is decoded again from the stored
  // bytes and is exactly what scaling the full picture gives.
  expectedNotifications = 2;
  setCoverSettleTime(std::chrono::milliseconds(0));
  const CoverCopy meanwhile = coverCopy(StoredPicture::B, wider, probe.notifier());
  EXPECT_FALSE(meanwhile.exact);
  EXPECT_EQ(meanwhile.image.cacheKey(), ready.image.cacheKey());
  probe.waitFor([&] { return probe.notified == 2; });
  const CoverCopy settled = coverCopy(StoredPicture::B, wider, {});
  EXPECT_TRUE(settled.exact);
  EXPECT_TRUE(settled.image == fullPictureScaled(StoredPicture::B, wider));
  EXPECT_EQ(std::count(probe.started.begin(), probe.started.end(), StoredPicture::B), 2);

  // A smaller one is decoded again too, rather than filtered a second time from the copy kept.
  expectedNotifications = 3;
  (void)coverCopy(StoredPicture::B, smaller, probe.notifier());
  probe.waitFor([&] { return probe.notified == 3; });
  const CoverCopy shrunk = coverCopy(StoredPicture::B, smaller, {});
  EXPECT_TRUE(shrunk.exact);
  EXPECT_TRUE(shrunk.image == fullPictureScaled(StoredPicture::B, smaller));
  EXPECT_EQ(std::count(probe.started.begin(), probe.started.end(), StoredPicture::B), 3);
}

TEST_F(PictureWorker, APictureIsDecodedAtTheSizeItIsShownAndAsSharp) {
  // Windows in device pixels; `largest`: how far from the full picture smooth-scaled a channel
  // value may be (0: the same image). A JPEG that the decoder's own reduction covers is reduced
  // while decoding: half a level off on average, more than 4 levels for fewer than 1 in 100
  // channel values (edges), 15 at the very most (measured: 12 and 15). A PNG is reduced row by row
  // while decoding: 3 levels at the very most (measured: 2 at 1 px per dp, 3 at 2).
  const struct {
    StoredPicture picture;
    PixelSize window;
    int largest;
  } cases[] = {
      {StoredPicture::B, {1180, 760}, 0},   // 1351 × 760 from 2560 × 1440: no reduction covers
      {StoredPicture::C, {2360, 1520}, 0},  // the same window at 2 px per dp
      {StoredPicture::D, {760, 520}, 20},   // 924 × 520: decoded at 1/2
      {StoredPicture::B, {300, 200}, 20},   // 356 × 200: decoded at 1/4
      {StoredPicture::A, {1180, 760}, 3},   // PNG, 1788 × 760 from 5120 × 2176
      {StoredPicture::A, {2360, 1520}, 3},  // the same window at 2 px per dp
  };
  int decodes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "picture " << "ABCD"[static_cast<int>(c.picture)] << " in "
                                      << c.window.width << "x" << c.window.height);
    detail::setPictureSources({});
    expectedNotifications = ++decodes;
    requestPicture(c.picture, true, probe.notifier(), c.window);
    probe.waitFor([&] { return probe.notified == decodes; });
    ASSERT_EQ(pictureStatus(c.picture), PictureStatus::Ready);
    const CoverCopy copy = coverCopy(c.picture, c.window, {});
    ASSERT_TRUE(copy.exact);
    const QImage before = fullPictureScaled(c.picture, c.window);
    ASSERT_EQ(copy.image.size(), before.size());
    if (c.largest > 0) {
      const Difference d = differenceOf(copy.image, before);
      EXPECT_LE(d.largest, c.largest);
      EXPECT_LE(d.mean, 0.75);
      EXPECT_LE(d.beyond4, 0.01);
    } else {
      EXPECT_TRUE(copy.image == before);
    }
  }
  detail::setPictureSources({});
}

TEST_F(PictureWorker, OnlyTheShownAndTheNextPictureStayDecoded) {
  const PixelSize window{1180, 760};
  expectedNotifications = 4;
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    requestPicture(static_cast<StoredPicture>(i), false, probe.notifier(), window);
  }
  probe.waitFor([&] { return probe.notified == 4; });
  keepDecoded(StoredPicture::C, StoredPicture::D);
  const PictureStatus expected[] = {PictureStatus::Pending, PictureStatus::Pending,
                                    PictureStatus::Ready, PictureStatus::Ready};
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    EXPECT_EQ(pictureStatus(static_cast<StoredPicture>(i)), expected[i]) << i;
  }
  EXPECT_TRUE(coverCopy(StoredPicture::A, window, {}).image.isNull());
  // A forgotten picture asked for again is decoded anew.
  expectedNotifications = 5;
  requestPicture(StoredPicture::A, true, probe.notifier(), window);
  probe.waitFor([&] { return probe.notified == 5; });
  EXPECT_EQ(pictureStatus(StoredPicture::A), PictureStatus::Ready);
  EXPECT_EQ(std::count(probe.started.begin(), probe.started.end(), StoredPicture::A), 2);
  // Pictures decoded whole stay whatever is shown: they are handed out by pointer.
  decodePictures();
  keepDecoded(std::nullopt, StoredPicture::B);
  EXPECT_NE(decodedPicture(StoredPicture::A), nullptr);
  detail::setPictureSources({});
}

}  // namespace
}  // namespace korvane::pictures
