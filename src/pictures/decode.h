#pragma once
// Decoding of the stored pictures, and the application icon. Qt types, so only the units that
// talk to Qt include this.
#include <QIcon>
#include <QImage>

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "pictures/pictures.h"

namespace korvane::pictures {

struct DecodedPicture {
  std::optional<QImage> image;  // absent when decoding failed
  std::string error;            // empty on success
};

// Decodes a PNG or a JPEG (progressive included) from memory; the format is recognised from the
// data's signature, never from a name. Anything else, and damaged data, gives an error.
DecodedPicture decodeBackground(std::span<const std::byte> encoded);
// The same, straight to the copy that covers a window of `window` pixels (coverFit(...).copy of
// the picture's own size): a JPEG is reduced by the largest of 1/2, 1/4 and 1/8 whose result still
// covers the copy while it is decoded, and the rest is smooth-scaled; a PNG is reduced to the copy
// row by row while it is decoded. Where no reduction applies (a JPEG no reduction covers, a copy
// larger than the picture) the result is exactly the full decode scaled with the copies' filter.
DecodedPicture decodeForCover(std::span<const std::byte> encoded, PixelSize window);

// A smooth-scaled copy of the decoded `picture` for covering a window of `window` pixels (its size
// is coverFit(...).copy). Scaling picture A (5120 × 2176) smoothly costs tens of milliseconds: too
// much for a frame, far too much for every step of a resize. So each picture keeps one copy,
// rebuilt on the worker once the window's size has stayed the same for the settle time (at once
// when the picture has no copy yet, and right after the picture is decoded). Until then this
// gives the copy of an earlier size, for the caller to scale the cheap way, or a null image when
// there is none; `exact` says whether the copy is made for this window. `notify` is called when a
// rebuilt copy is there. With PictureWork::Caller the exact copy is made on the spot. A pending
// or failed picture gives a null image.
struct CoverCopy {
  QImage image;
  bool exact = false;
};
CoverCopy coverCopy(StoredPicture picture, PixelSize window, std::function<void()> notify);

// The window icon, in the sizes 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon appIcon();

}  // namespace korvane::pictures
