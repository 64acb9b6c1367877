#pragma once
// An 8-bit RGBA colour, straight (not premultiplied) alpha, written #RRGGBBAA. Shared by the
// palettes and the drawing layer, so it depends on nothing.
#include <cstdint>

namespace korvane {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  // 0xRRGGBBAA, the order in which colours are written.
  static constexpr Color hex(std::uint32_t rgba) {
    return {static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
            static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
  }
  constexpr std::uint32_t rgba() const {
    return std::uint32_t{r} << 24 | std::uint32_t{g} << 16 | std::uint32_t{b} << 8 | a;
  }
  // The same hue with its alpha replaced (not multiplied).
  constexpr Color withAlpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }

  friend constexpr bool operator==(Color, Color) = default;
};

}  // namespace korvane
