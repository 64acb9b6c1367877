#include "theme/pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QResource>
#include <QSize>
#include <QString>
#include <QtGlobal>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "theme/appearance.h"
#include "theme/decode.h"

// The resource's object file sits in a static library, so nothing would pull it into the program
// without this reference. Q_INIT_RESOURCE must be used outside any namespace, anonymous included.
static void registerAssets() { Q_INIT_RESOURCE(korvane_assets); }

namespace korvane::theme {
namespace {

constexpr const char* picturePaths[storedPictureCount] = {
    ":/korvane/backgrounds/a.png",
    ":/korvane/backgrounds/b.jpg",
    ":/korvane/backgrounds/c.jpg",
    ":/korvane/backgrounds/d.jpg",
};

// Written only by decodePictures at start-up, read afterwards on the GUI thread.
std::array<std::optional<QImage>, storedPictureCount> decoded;

std::span<const std::byte> resourceBytes(const char* path) {
  static std::once_flag once;
  std::call_once(once, registerAssets);
  const QResource resource(QString::fromLatin1(path));
  // The assets are built in uncompressed, so the bytes can be used where they lie.
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
    return {};
  }
  return {reinterpret_cast<const std::byte*>(resource.data()),
          static_cast<std::size_t>(resource.size())};
}

}  // namespace

std::span<const std::byte> encodedPicture(StoredPicture picture) {
  return resourceBytes(picturePaths[static_cast<std::size_t>(picture)]);
}

DecodedPicture decodeBackground(std::span<const std::byte> encoded) {
  // No copy: the reader works on the bytes in place.
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(encoded.data()),
                                                   static_cast<qsizetype>(encoded.size()));
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {std::nullopt, "decode picture: cannot read"};
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg") {
    return {std::nullopt, "decode picture: neither PNG nor JPEG"};
  }
  QImage image = reader.read();
  if (image.isNull()) {
    return {std::nullopt, "decode picture: " + reader.errorString().toStdString()};
  }
  return {std::move(image), {}};
}

namespace {
// Damaged data makes Qt's image handlers write to its message log, and libpng write to the
// standard error stream directly. Picture failures are to be silent, so both are muted while the
// pictures decode. This runs at start-up, when no other thread of the program exists yet, so
// nothing else is lost.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

class Silence {
 public:
  Silence() : previousHandler_(qInstallMessageHandler(dropMessage)) {
#ifndef _WIN32
    std::fflush(stderr);
    savedStderr_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
#endif
  }
  ~Silence() {
#ifndef _WIN32
    if (savedStderr_ >= 0) {
      std::fflush(stderr);
      ::dup2(savedStderr_, STDERR_FILENO);
      ::close(savedStderr_);
    }
#endif
    qInstallMessageHandler(previousHandler_);
  }
  Silence(const Silence&) = delete;
  Silence& operator=(const Silence&) = delete;

 private:
  QtMessageHandler previousHandler_;
  int savedStderr_ = -1;
};
}  // namespace

void decodePictures(DecodeMode mode) {
  std::array<std::span<const std::byte>, storedPictureCount> sources;
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    sources[i] = encodedPicture(static_cast<StoredPicture>(i));
  }
  decodePictures(sources, mode);
}

void decodePictures(const std::array<std::span<const std::byte>, storedPictureCount>& sources,
                    DecodeMode mode) {
  const Silence silence;
  auto decodeOne = [&](std::size_t i) {
    DecodedPicture result = decodeBackground(sources[i]);
    decoded[i] = std::move(result.image);  // a failure leaves it absent; its error goes nowhere
  };
  if (mode == DecodeMode::Sequential) {
    for (std::size_t i = 0; i < storedPictureCount; ++i) decodeOne(i);
    return;
  }
  // Each thread writes only its own slot, and all are joined before anyone reads.
  std::vector<std::jthread> workers;
  workers.reserve(storedPictureCount);
  for (std::size_t i = 0; i < storedPictureCount; ++i) workers.emplace_back(decodeOne, i);
  workers.clear();
}

const QImage* decodedPicture(StoredPicture picture) {
  const std::optional<QImage>& slot = decoded[static_cast<std::size_t>(picture)];
  return slot ? &*slot : nullptr;
}

const QImage* backgroundPicture(BackgroundChoice background) {
  switch (background) {
    case BackgroundChoice::StarlightGirl:
      return decodedPicture(StoredPicture::A);
    case BackgroundChoice::SunnySea:
      return decodedPicture(StoredPicture::B);
    case BackgroundChoice::CoralSunset:
      return decodedPicture(StoredPicture::C);
    case BackgroundChoice::MoonlitPool:
      return decodedPicture(StoredPicture::D);
    default:
      return nullptr;
  }
}

QIcon appIcon() {
  static std::once_flag once;
  std::call_once(once, registerAssets);
  // Added by name and size, so nothing is decoded until a size is drawn (and no QPixmap is made
  // before the application object exists).
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/korvane/icon/%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

void initAppearance() {
  decodePictures(DecodeMode::Parallel);
  loadAppearance();
}

}  // namespace korvane::theme
