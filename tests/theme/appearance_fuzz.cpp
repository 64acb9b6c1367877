// Coverage-guided fuzzing of the appearance-file reader (libFuzzer). Beyond surviving any input
// under the sanitizers, the reader must agree with itself: leading white space changes nothing,
// no text ending in a stray letter is valid JSON, and what it reads survives writing and reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "theme/appearance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane::theme;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const appearancePrefs read = decodeAppearance(input);

  if (!(decodeAppearance(" \t\r\n" + std::string(input)) == read)) std::abort();
  if (!(decodeAppearance(std::string(input) + "x") == appearancePrefs{ThemeChoice{0}, BackgroundChoice{0}})) {
    std::abort();
  }
  if (!(decodeAppearance(encodeAppearance(read)) == read)) std::abort();
  return 0;
}
