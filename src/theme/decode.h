#pragma once
// Decoding of the stored pictures, and the application icon. Qt types, so only the units that
// talk to Qt include this.
#include <QIcon>
#include <QImage>

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace korvane::theme {

struct DecodedPicture {
  std::optional<QImage> image;  // absent when decoding failed
  std::string error;            // empty on success
};

// Decodes a PNG or a JPEG (progressive included) from memory; the format is recognised from the
// data's signature, never from a name. Anything else, and damaged data, gives an error.
DecodedPicture decodeBackground(std::span<const std::byte> encoded);

// The window icon, in the sizes 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon appIcon();

}  // namespace korvane::theme
