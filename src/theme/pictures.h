#pragma once
// The four background pictures carried inside the program, and their decoded forms.
//
// The decoded pictures are set once at start-up (initAppearance, before the window exists) and
// only read afterwards, on the GUI thread; no lock. This header needs no Qt: code that only passes
// a picture on to the painter can hold a `const QImage*` without including Qt.
#include <array>
#include <cstddef>
#include <span>

#include "theme/theme.h"

class QImage;

namespace korvane::theme {

// In the order they are decoded and kept.
enum class StoredPicture { A, B, C, D };
inline constexpr std::size_t storedPictureCount = 4;

// The encoded bytes as built into the executable (PNG for A, progressive JPEG for B, C, D).
// Valid for the whole run.
std::span<const std::byte> encodedPicture(StoredPicture picture);

// The decoded picture, or nullptr when it failed to decode or decoding has not run.
const QImage* decodedPicture(StoredPicture picture);
// What a background paints: A for 0 "星光少女", B, C, D for 3, 4, 5; nullptr for the gradient and
// the plain background, for any other value, and for a picture that failed to decode.
const QImage* backgroundPicture(BackgroundChoice background);

enum class DecodeMode {
  Sequential,  // one after another on the calling thread
  Parallel,    // one thread per picture, joined before returning; same results, same order
};
// Decodes the four stored pictures and keeps them; a picture that fails stays absent, silently.
void decodePictures(DecodeMode mode = DecodeMode::Parallel);
// The same from other encoded data, one entry per picture in the order A, B, C, D.
void decodePictures(const std::array<std::span<const std::byte>, storedPictureCount>& sources,
                    DecodeMode mode);

// Start-up, before the window is created: the palette table is constant data and needs no step,
// then the four pictures are decoded, then the appearance file makes a theme and background current.
void initAppearance();

}  // namespace korvane::theme
