#pragma once
// The four background pictures carried inside the program, their previews, and their decoded
// forms.
//
// Decoding picture A alone takes about half a second of CPU, so no picture is decoded before the
// window opens. Beside each picture the program carries a tiny preview of it (about 64 px wide,
// made by the artwork generator from the same painting), decoded in microseconds; the frames show
// the preview until the picture itself is decoded on the picture worker, a thread of its own.
// Whatever is asked of the worker, the caller never waits: it gets what is there now, and the
// `notify` it passed is called (on the worker) once there is more. A picture decoded at full size
// never changes and stays for the whole run, so pointers to it stay valid; the dashboard's frames
// instead have each picture decoded at the size it is shown, and keep at most two (see
// requestPicture and keepDecoded).
//
// This header needs no Qt: code that only passes a picture on to the painter can hold a
// `const QImage*` without including Qt.
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

class QImage;

namespace korvane::pictures {

// In the order of the backgrounds that show them (which background shows which is the frame
// driver's business: ui/ui.h).
enum class StoredPicture { A, B, C, D };
inline constexpr std::size_t storedPictureCount = 4;

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The encoded bytes as built into the executable (PNG for A, progressive JPEG for B, C, D), and
// the encoded preview (PNG). Valid for the whole run.
std::span<const std::byte> encodedPicture(StoredPicture picture);
std::span<const std::byte> encodedPreview(StoredPicture picture);

enum class PictureStatus {
  Pending,  // not decoded yet (asked for or not)
  Ready,    // decoded; stays so
  Failed,   // did not decode; stays so, silently
};
PictureStatus pictureStatus(StoredPicture picture);
// The picture decoded at full size, or nullptr while it is pending, when it failed and when it
// was decoded for a window (requestPicture).
const QImage* decodedPicture(StoredPicture picture);
// The picture's size in pixels, read from its header without decoding it; {0, 0} when the data
// has no readable header.
PixelSize pictureSize(StoredPicture picture);
// The preview, decoded on first use (a few microseconds); nullptr if it does not decode.
const QImage* previewPicture(StoredPicture picture);

// Where the decoding and the rebuilding of scaled copies happen.
enum class PictureWork {
  Worker,  // on the picture worker; callers never wait (the dashboard)
  Caller,  // at once on the calling thread (korvane-shot, tests, benchmarks: one exact frame)
};
void setPictureWork(PictureWork work);

// Asks for `picture` to be decoded. `urgent` puts it ahead of every picture asked for without it
// (the one on screen goes before the next in the cycle). Asking again for a picture that is
// queued, being decoded or done changes nothing but its place in the queue. `notify` is called
// once the decode has ended (ready or failed) and must stay callable until then.
//
// With `window` (the window's size in device pixels; it counts as the latest window, as for
// coverCopy), the worker decodes the picture straight to its copy for covering that window and
// keeps nothing larger: a JPEG reduced by 1/2, 1/4 or 1/8 while it is decoded where that still
// covers, the rest smooth-scaled, exactly as the full picture scaled where no reduction applies.
// Such a picture has no full form (decodedPicture gives nullptr; coverCopy gives its copies), and
// a copy larger than the one kept is decoded again from the stored bytes. Without a window (and
// with PictureWork::Caller) the full picture is decoded and kept.
void requestPicture(StoredPicture picture, bool urgent, std::function<void()> notify,
                    std::optional<PixelSize> window = std::nullopt);

// Forgets every picture decoded for a window, and every one still waiting to be decoded, but
// `shown` and `next`: what stays decoded is at most the picture on screen and the next one the
// background button reaches. A forgotten picture is pending again (its next request decodes it
// anew). Full pictures (decodePictures, the caller's work) are never forgotten. For each frame.
void keepDecoded(std::optional<StoredPicture> shown, StoredPicture next);

// After this returns no `notify` given so far is called any more, nor is one running: for the
// owner of the window's redraw request before it goes. Later requests notify again.
void detachNotifications();

// Called on the worker after each of its decodes has ended (ready or failed), just before the
// window is asked for a new frame: start-up measurements (KORVANE_FRAME_TIMES) log when the
// picture arrived. One for the program; empty to remove.
void onPictureDecoded(std::function<void(StoredPicture picture, bool ready)> listener);

// How a picture covers a window: scale s = max(W ÷ w, H ÷ h) in single precision, offsets
// x0 = (W − w·s) ÷ 2 and y0 = (H − h·s) ÷ 2, and the whole-pixel size of a copy at that scale.
struct CoverFit {
  float scale = 0;
  float x0 = 0, y0 = 0;
  float width = 0, height = 0;  // w·s and h·s
  PixelSize copy;
};
CoverFit coverFit(PixelSize picture, PixelSize window);

// Smooth-scaled copies of the decoded pictures for covering the window: see coverCopy in
// pictures/decode.h. How long the window's size must stay the same before a copy is rebuilt:
inline constexpr std::chrono::milliseconds defaultCoverSettleTime{150};
void setCoverSettleTime(std::chrono::milliseconds time);

enum class DecodeMode {
  Sequential,  // one after another on the calling thread
  Parallel,    // one thread per picture, joined before returning; same results, same order
};
// Decodes the four stored pictures now, before returning (korvane-shot, tests, benchmarks); a
// picture that fails stays absent, silently. Not while the worker is decoding.
void decodePictures(DecodeMode mode = DecodeMode::Parallel);

namespace detail {
// Tests: decode from other encoded data from now on (one entry per picture, in the order A, B,
// C, D), forgetting every decoded picture and copy; empty spans restore the built-in pictures.
// Only while nothing is queued on the worker.
void setPictureSources(const std::array<std::span<const std::byte>, storedPictureCount>& sources);
// Tests: called on the thread that decodes, just before each decode, so that a test can hold it.
void setBeforeDecode(std::function<void(StoredPicture)> hook);
}  // namespace detail

}  // namespace korvane::pictures
