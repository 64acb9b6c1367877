#include "pictures/pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>
#include <QResource>
#include <QSize>
#include <QString>
#include <QtGlobal>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pictures/decode.h"

// The resource's object file sits in a static library (Windows) or in the shared resource library
// (elsewhere, see CMakeLists.txt); either way nothing would pull it into the program without this
// reference. Q_INIT_RESOURCE must be used outside any namespace, anonymous included.
static void registerAssets() { Q_INIT_RESOURCE(korvane_assets); }

namespace korvane::pictures {
namespace {

constexpr const char* picturePaths[storedPictureCount] = {
    ":/korvane/backgrounds/a.png",
    ":/korvane/backgrounds/b.jpg",
    ":/korvane/backgrounds/c.jpg",
    ":/korvane/backgrounds/d.jpg",
};
constexpr const char* previewPaths[storedPictureCount] = {
    ":/korvane/backgrounds/a-preview.png",
    ":/korvane/backgrounds/b-preview.png",
    ":/korvane/backgrounds/c-preview.png",
    ":/korvane/backgrounds/d-preview.png",
};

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

std::size_t indexOf(StoredPicture picture) { return static_cast<std::size_t>(picture); }

}  // namespace

std::span<const std::byte> encodedPicture(StoredPicture picture) {
  return resourceBytes(picturePaths[indexOf(picture)]);
}

std::span<const std::byte> encodedPreview(StoredPicture picture) {
  return resourceBytes(previewPaths[indexOf(picture)]);
}

namespace {

// Decodes PNG or JPEG; with `window`, straight to the copy that covers it (see decodeForCover).
DecodedPicture decode(std::span<const std::byte> encoded, std::optional<PixelSize> window) {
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
  std::optional<PixelSize> copy;
  if (window) {
    const QSize full = reader.size();
    if (!full.isValid()) return {std::nullopt, "decode picture: " + reader.errorString().toStdString()};
    copy = coverFit({full.width(), full.height()}, *window).copy;
    // The JPEG decoder reduces by 1/2, 1/4 or 1/8 while decoding, for a fraction of the work and
    // memory; the largest reduction whose result still covers the copy, in whole pixels.
    if (format == "jpeg") {
      for (int by : {8, 4, 2}) {
        if (full.width() % by == 0 && full.height() % by == 0 &&
            full.width() / by >= copy->width && full.height() / by >= copy->height) {
          reader.setScaledSize(full / by);
          break;
        }
      }
    } else if (copy->width <= full.width() && copy->height <= full.height()) {
      // The PNG reader reduces row by row as it inflates, averaging the rows and columns that fall
      // on each pixel of the copy: the full picture is never held (picture A whole is 42 MiB, its
      // copy for a 1600 × 1000 window 9), and the result is within 3 levels of the full picture
      // smooth-scaled.
      reader.setScaledSize(QSize(copy->width, copy->height));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) {
    return {std::nullopt, "decode picture: " + reader.errorString().toStdString()};
  }
  if (copy && image.size() != QSize(copy->width, copy->height)) {
    // The same filter as every other copy, so where no reduction applied the result is exactly
    // the full picture scaled.
    image = image.scaled(QSize(copy->width, copy->height), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  }
  return {std::move(image), {}};
}

}  // namespace

DecodedPicture decodeBackground(std::span<const std::byte> encoded) {
  return decode(encoded, std::nullopt);
}

DecodedPicture decodeForCover(std::span<const std::byte> encoded, PixelSize window) {
  return decode(encoded, window);
}

CoverFit coverFit(PixelSize picture, PixelSize window) {
  const float w = static_cast<float>(picture.width);
  const float h = static_cast<float>(picture.height);
  const float windowWidth = static_cast<float>(window.width);
  const float windowHeight = static_cast<float>(window.height);
  CoverFit fit;
  fit.scale = std::max(windowWidth / w, windowHeight / h);
  fit.width = w * fit.scale;
  fit.height = h * fit.scale;
  fit.x0 = (windowWidth - fit.width) / 2;
  fit.y0 = (windowHeight - fit.height) / 2;
  fit.copy = {std::max(1, static_cast<int>(std::lround(fit.width))),
              std::max(1, static_cast<int>(std::lround(fit.height)))};
  return fit;
}

namespace {

QImage scaledForCover(const QImage& picture, PixelSize window) {
  const PixelSize size = coverFit({picture.width(), picture.height()}, window).copy;
  return picture.scaled(QSize(size.width, size.height), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// Damaged data makes Qt's image handlers write to its message log, and libpng write to the
// standard error stream directly. Picture failures are to be silent.
//
// On the calling thread (decodePictures), both are muted for the while: this runs when no other
// thread of the program writes.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

class Silence {
 public:
  Silence() : previousHandler_(qInstallMessageHandler(dropMessage)) {
    std::fflush(stderr);
#ifdef _WIN32
    // The same for the C runtime's descriptor 2 (libpng writes there with fprintf, as on Linux).
    savedStderr_ = ::_dup(2);
    const int null = ::_open("NUL", _O_WRONLY);
    if (savedStderr_ >= 0 && null >= 0) ::_dup2(null, 2);
    if (null >= 0) ::_close(null);
#else
    savedStderr_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
#endif
  }
  ~Silence() {
    if (savedStderr_ >= 0) {
      std::fflush(stderr);
#ifdef _WIN32
      ::_dup2(savedStderr_, 2);
      ::_close(savedStderr_);
#else
      ::dup2(savedStderr_, STDERR_FILENO);
      ::close(savedStderr_);
#endif
    }
    qInstallMessageHandler(previousHandler_);
  }
  Silence(const Silence&) = delete;
  Silence& operator=(const Silence&) = delete;

 private:
  QtMessageHandler previousHandler_;
  int savedStderr_ = -1;
};

// On the worker the rest of the program keeps running and writing (the frame times of
// KORVANE_FRAME_TIMES, a fatal line), so the standard error stream stays as it is; Qt's messages
// are dropped for the decoding thread alone. libpng's own error line is kept from happening
// instead: a PNG whose chunks are cut short or fail their checksums is not handed to the decoder.
thread_local bool decodingHere = false;
QtMessageHandler handlerBeforeFilter = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (decodingHere) return;
  if (handlerBeforeFilter != nullptr) {
    handlerBeforeFilter(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

std::uint32_t crc32(std::span<const std::byte> bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::byte b : bytes) c = table[(c ^ std::to_integer<std::uint32_t>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t bigEndian32(std::span<const std::byte> bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | std::to_integer<std::uint32_t>(bytes[at + i]);
  return v;
}

// A PNG whose every chunk is complete and matches its checksum, up to IEND; anything that is not
// a PNG passes (the JPEG decoder reports through Qt's log only).
bool pngChunksIntact(std::span<const std::byte> bytes) {
  static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin(), [](auto a, auto b) {
        return static_cast<std::byte>(a) == b;
      })) {
    return true;
  }
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::size_t length = bigEndian32(bytes, at);
    if (length > bytes.size() - at - 12) return false;
    const auto typeAndData = bytes.subspan(at + 4, 4 + length);
    if (crc32(typeAndData) != bigEndian32(bytes, at + 8 + length)) return false;
    const bool end = std::to_integer<char>(typeAndData[0]) == 'I' &&
                     std::to_integer<char>(typeAndData[1]) == 'E' &&
                     std::to_integer<char>(typeAndData[2]) == 'N' &&
                     std::to_integer<char>(typeAndData[3]) == 'D';
    if (end) return true;
    at += 12 + length;
  }
  return false;
}

std::optional<QImage> decodeOnWorker(std::span<const std::byte> encoded,
                                     std::optional<PixelSize> window) {
  if (!pngChunksIntact(encoded)) return std::nullopt;
  decodingHere = true;
  DecodedPicture result = decode(encoded, window);
  decodingHere = false;
  return std::move(result.image);
}

// The decoders' working memory (a progressive JPEG holds all its coefficients, 22 MB for these)
// is freed after each picture; hand it back to the system rather than keep it resident.
void releaseFreedMemory() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

// A picture the worker decodes once the frames have named a window is kept only as its copy for
// that window (`reduced`): decoded at the size it is shown, never at full size, and decoded again
// from the stored bytes when a larger copy is wanted. Otherwise (decodePictures, the caller's
// work, a request before any window) the full picture is kept in `image` and never changes.
PixelSize headerSize(std::span<const std::byte> encoded) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(encoded.data()),
                                             static_cast<qsizetype>(encoded.size()));
  QBuffer buffer(&bytes);
  QSize size;
  if (buffer.open(QIODevice::ReadOnly)) {
    decodingHere = true;  // a damaged header is as silent as a damaged picture
    size = QImageReader(&buffer).size();
    decodingHere = false;
  }
  return size.isValid() ? PixelSize{size.width(), size.height()} : PixelSize{};
}

struct Slot {
  PictureStatus status = PictureStatus::Pending;
  bool reduced = false;               // Ready with `copy` alone, no full `image`
  std::optional<QImage> image;        // set once, before status becomes Ready
  std::optional<PixelSize> size;      // from the header, read on first use
  bool asked = false;                 // queued, being decoded or done
  std::function<void()> notify;       // for the end of the decode
  QImage copy;                        // for covering a window of copyWindow
  PixelSize copyWindow;
  bool copyWanted = false;            // a copy for the current window is to be made
  std::function<void()> copyNotify;
};

// Everything the frames and the worker share, under one mutex that is held only to read or
// assign members: decoding and scaling happen outside it.
struct Store {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::array<Slot, storedPictureCount> entries;
  std::array<std::span<const std::byte>, storedPictureCount> sources{};  // empty: built-in
  std::deque<StoredPicture> queue;
  std::optional<PixelSize> window;  // the latest window a copy was asked for, and since when
  std::chrono::steady_clock::time_point windowSince;
  std::chrono::milliseconds settle = defaultCoverSettleTime;
  PictureWork work = PictureWork::Worker;
  std::function<void(StoredPicture)> beforeDecode;
  std::function<void(StoredPicture, bool)> decoded;
  // Held while a notification runs; detachNotifications takes it to wait for one in progress and
  // bumps the generation, so that none begun before it runs after it.
  std::mutex notifying;
  std::atomic<unsigned long> generation{0};
  unsigned long requests = 0;  // counts the requests that may give the worker something to do
  // Asks the worker to end: a flag under the mutex, not the thread's stop token. Stopping a
  // worker that waits with a stop token from the static destructor at exit deadlocks on Windows
  // (seen under wine, one test process in a few hundred): the C runtime's exit() holds its exit
  // lock while it runs the destructors; request_stop there runs the wait's stop callback while
  // the woken worker, leaving the wait, blocks on that callback's semaphore, whose first use
  // initialises a static of libstdc++ and registers its destructor with atexit, which waits for
  // the exit lock; the exiting thread, signalling the semaphore, waits for that same static.
  bool stopping = false;
  // Last, so that it is stopped and joined before anything it uses goes.
  std::jthread worker;

  ~Store() { stop(); }

  std::span<const std::byte> source(std::size_t i) const {
    return sources[i].empty() ? encodedPicture(static_cast<StoredPicture>(i)) : sources[i];
  }
  void startWorker();
  void stop();
  void run();
  // Calls `notify` unless detachNotifications has run since `seen` was read.
  void deliver(const std::function<void()>& notify, unsigned long seen) {
    if (!notify) return;
    std::lock_guard guard(notifying);
    if (generation.load() == seen) notify();
  }
};

Store& store() {
  static Store instance;
  return instance;
}

// Qt's image handlers must not be torn down under a decode in progress: when the application
// object goes (tests, tools; the dashboard itself never ends that way), the worker finishes the
// decode in hand and stops first.
void stopWorker() { store().stop(); }

void Store::stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
  worker = std::jthread();
  std::lock_guard lock(mutex);
  stopping = false;
}

void Store::startWorker() {
  if (worker.joinable()) return;
  static std::once_flag filterInstalled;
  std::call_once(filterInstalled, [] { handlerBeforeFilter = qInstallMessageHandler(filterMessage); });
  if (QCoreApplication::instance() != nullptr) qAddPostRoutine(stopWorker);
  worker = std::jthread([this] { run(); });
}

void Store::run() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    if (!queue.empty()) {
      const StoredPicture picture = queue.front();
      queue.pop_front();
      const std::size_t i = indexOf(picture);
      const std::span<const std::byte> encoded = source(i);
      const auto hook = beforeDecode;
      lock.unlock();
      if (hook) hook(picture);
      // The first frame that shows the picture should show it sharp: it is decoded straight to
      // its copy for the window the frames last asked about.
      lock.lock();
      const std::optional<PixelSize> forWindow = window;
      lock.unlock();
      std::optional<QImage> image = decodeOnWorker(encoded, forWindow);
      releaseFreedMemory();
      lock.lock();
      Slot& slot = entries[i];
      if (!slot.asked) continue;  // dropped by keepDecoded while it was decoded: not wanted now
      if (image && forWindow) {
        slot.reduced = true;
        slot.copy = std::move(*image);
        slot.copyWindow = *forWindow;
        slot.status = PictureStatus::Ready;
      } else {
        slot.image = std::move(image);
        slot.status = slot.image ? PictureStatus::Ready : PictureStatus::Failed;
      }
      const auto notify = slot.notify;
      const auto listener = decoded;
      const bool ready = slot.status == PictureStatus::Ready;
      const unsigned long seen = generation.load();
      lock.unlock();
      if (listener) listener(picture, ready);
      deliver(notify, seen);
      lock.lock();
      continue;
    }
    // A copy to rebuild: due once the window has kept its size for the settle time, or at once
    // for a picture that has no copy at all.
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::size_t> dueNow;
    std::optional<std::chrono::steady_clock::time_point> dueLater;
    for (std::size_t i = 0; i < storedPictureCount && window; ++i) {
      const Slot& slot = entries[i];
      if (!slot.copyWanted || slot.status != PictureStatus::Ready) continue;
      const auto due = slot.copy.isNull() ? now : windowSince + settle;
      if (due <= now) {
        dueNow = i;
        break;
      }
      dueLater = dueLater ? std::min(*dueLater, due) : due;
    }
    if (dueNow) {
      Slot& slot = entries[*dueNow];
      slot.copyWanted = false;
      const PixelSize forWindow = *window;
      const bool reduced = slot.reduced;
      // The full picture never changes once ready (the copy shares its pixels).
      const QImage source = reduced ? QImage() : *slot.image;
      const std::span<const std::byte> encoded = this->source(*dueNow);
      const auto hook = beforeDecode;
      const auto notify = slot.copyNotify;
      const unsigned long seen = generation.load();
      lock.unlock();
      QImage copy;
      if (!reduced) {
        copy = scaledForCover(source, forWindow);
      } else {
        // Decoded again from the stored bytes at the new size, smaller or larger: scaling the
        // kept copy down would filter the picture twice, a little softer than the window showed
        // it when the picture was kept whole. A resize settles rarely; the decode is the worker's.
        if (hook) hook(static_cast<StoredPicture>(*dueNow));
        if (std::optional<QImage> image = decodeOnWorker(encoded, forWindow)) copy = std::move(*image);
        releaseFreedMemory();
      }
      lock.lock();
      if (!entries[*dueNow].asked || copy.isNull()) continue;  // dropped meanwhile
      // A newer size asked for meanwhile gets its own turn; this one is still better than the last.
      entries[*dueNow].copy = std::move(copy);
      entries[*dueNow].copyWindow = forWindow;
      lock.unlock();
      deliver(notify, seen);
      lock.lock();
      continue;
    }
    // Woken early by any new request, which may be more urgent than what is waited for.
    const unsigned long seen = requests;
    const auto changed = [&] { return stopping || requests != seen; };
    if (dueLater) {
      wake.wait_until(lock, *dueLater, changed);
    } else {
      wake.wait(lock, changed);
    }
  }
}

}  // namespace

void setPictureWork(PictureWork work) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.work = work;
}

void setCoverSettleTime(std::chrono::milliseconds time) {
  Store& s = store();
  {
    std::lock_guard lock(s.mutex);
    s.settle = time;
    ++s.requests;
  }
  s.wake.notify_all();
}

void detachNotifications() {
  Store& s = store();
  std::lock_guard guard(s.notifying);
  std::lock_guard lock(s.mutex);
  for (Slot& slot : s.entries) {
    slot.notify = nullptr;
    slot.copyNotify = nullptr;
  }
  ++s.generation;
}

void onPictureDecoded(std::function<void(StoredPicture, bool)> listener) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.decoded = std::move(listener);
}

PictureStatus pictureStatus(StoredPicture picture) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return s.entries[indexOf(picture)].status;
}

const QImage* decodedPicture(StoredPicture picture) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  const Slot& slot = s.entries[indexOf(picture)];
  return slot.status == PictureStatus::Ready && slot.image ? &*slot.image : nullptr;
}

PixelSize pictureSize(StoredPicture picture) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  Slot& slot = s.entries[indexOf(picture)];
  if (!slot.size) slot.size = headerSize(s.source(indexOf(picture)));
  return *slot.size;
}

const QImage* previewPicture(StoredPicture picture) {
  static std::array<std::once_flag, storedPictureCount> once;
  static std::array<std::optional<QImage>, storedPictureCount> previews;
  const std::size_t i = indexOf(picture);
  std::call_once(once[i], [&] { previews[i] = decodeBackground(encodedPreview(picture)).image; });
  return previews[i] ? &*previews[i] : nullptr;
}

namespace {
void decodeNow(Store& s, std::size_t i, std::unique_lock<std::mutex>& lock) {
  Slot& slot = s.entries[i];
  slot.asked = true;
  const std::span<const std::byte> encoded = s.source(i);
  lock.unlock();
  std::optional<QImage> image;
  {
    const Silence silence;
    image = decodeBackground(encoded).image;
  }
  lock.lock();
  slot.image = std::move(image);
  slot.status = slot.image ? PictureStatus::Ready : PictureStatus::Failed;
}
}  // namespace

void requestPicture(StoredPicture picture, bool urgent, std::function<void()> notify,
                    std::optional<PixelSize> window) {
  Store& s = store();
  std::unique_lock lock(s.mutex);
  if (window && s.window != window) {
    s.window = window;
    s.windowSince = std::chrono::steady_clock::now();
  }
  const std::size_t i = indexOf(picture);
  Slot& slot = s.entries[i];
  if (slot.status != PictureStatus::Pending) return;
  if (s.work == PictureWork::Caller) {
    if (!slot.asked) decodeNow(s, i, lock);
    return;
  }
  if (notify) slot.notify = std::move(notify);
  if (!slot.asked) {
    slot.asked = true;
    if (urgent) {
      s.queue.push_front(picture);
    } else {
      s.queue.push_back(picture);
    }
  } else if (urgent) {
    // Still waiting in the queue: move it to the front. Being decoded or done: nothing to do.
    if (auto at = std::ranges::find(s.queue, picture); at != s.queue.end()) {
      s.queue.erase(at);
      s.queue.push_front(picture);
    }
  }
  ++s.requests;
  s.startWorker();
  lock.unlock();
  s.wake.notify_all();
}

CoverCopy coverCopy(StoredPicture picture, PixelSize window, std::function<void()> notify) {
  Store& s = store();
  std::unique_lock lock(s.mutex);
  if (s.window != window) {
    s.window = window;
    s.windowSince = std::chrono::steady_clock::now();
  }
  const std::size_t i = indexOf(picture);
  Slot& slot = s.entries[i];
  if (slot.status != PictureStatus::Ready) return {};
  if (!slot.copy.isNull() && slot.copyWindow == window) return {slot.copy, true};
  if (s.work == PictureWork::Caller) {
    const std::optional<QImage> full = slot.image;  // shares the pixels; absent when reduced
    const std::span<const std::byte> encoded = s.source(i);
    lock.unlock();
    QImage copy;
    if (full) {
      copy = scaledForCover(*full, window);
    } else if (std::optional<QImage> image = decodeForCover(encoded, window).image) {
      copy = std::move(*image);
    }
    lock.lock();
    slot.copy = copy;
    slot.copyWindow = window;
    return {std::move(copy), true};
  }
  slot.copyWanted = true;
  if (notify) slot.copyNotify = std::move(notify);
  QImage stale = slot.copy;
  ++s.requests;
  s.startWorker();
  lock.unlock();
  s.wake.notify_all();
  return {std::move(stale), false};
}

void keepDecoded(std::optional<StoredPicture> shown, StoredPicture next) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    const auto picture = static_cast<StoredPicture>(i);
    if (picture == shown || picture == next) continue;
    Slot& slot = s.entries[i];
    // A full picture may be referred to by pointer (decodedPicture) and stays; so does a failure.
    const bool waiting = slot.asked && slot.status == PictureStatus::Pending;
    if (!slot.reduced && !waiting) continue;
    if (auto at = std::ranges::find(s.queue, picture); at != s.queue.end()) s.queue.erase(at);
    const std::optional<PixelSize> size = slot.size;
    slot = Slot{};
    slot.size = size;
  }
}

void decodePictures(DecodeMode mode) {
  Store& s = store();
  std::array<std::span<const std::byte>, storedPictureCount> sources;
  {
    std::lock_guard lock(s.mutex);
    for (std::size_t i = 0; i < storedPictureCount; ++i) sources[i] = s.source(i);
  }
  std::array<std::optional<QImage>, storedPictureCount> images;
  {
    const Silence silence;
    auto decodeOne = [&](std::size_t i) { images[i] = decodeBackground(sources[i]).image; };
    if (mode == DecodeMode::Sequential) {
      for (std::size_t i = 0; i < storedPictureCount; ++i) decodeOne(i);
    } else {
      // Each thread writes only its own slot, and all are joined before anyone reads.
      std::vector<std::jthread> workers;
      workers.reserve(storedPictureCount);
      for (std::size_t i = 0; i < storedPictureCount; ++i) workers.emplace_back(decodeOne, i);
    }
  }
  std::lock_guard lock(s.mutex);
  for (std::size_t i = 0; i < storedPictureCount; ++i) {
    Slot& slot = s.entries[i];
    slot.asked = true;
    slot.reduced = false;
    slot.image = std::move(images[i]);  // a failure leaves it absent; its error goes nowhere
    slot.status = slot.image ? PictureStatus::Ready : PictureStatus::Failed;
    slot.copy = QImage();
    slot.copyWanted = false;
  }
}

namespace detail {

void setPictureSources(const std::array<std::span<const std::byte>, storedPictureCount>& sources) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.sources = sources;
  s.queue.clear();
  s.window.reset();
  for (Slot& slot : s.entries) slot = Slot{};
}

void setBeforeDecode(std::function<void(StoredPicture)> hook) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.beforeDecode = std::move(hook);
}

}  // namespace detail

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

}  // namespace korvane::pictures
