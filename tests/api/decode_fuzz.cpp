// Coverage-guided fuzzing of both document decoders (libFuzzer). Beyond surviving any input
// under the sanitizers, each decode must give one non-empty line of error text on failure, and
// the in-place and copying entry points must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/decode.h"

namespace {

using namespace korvane::api;

template <class Record>
void check(std::string_view input, std::optional<Error> (*fromView)(std::string_view, Record&),
           std::optional<Error> (*fromString)(const std::string&, Record&)) {
  Record viewed;
  std::optional<Error> viewError = fromView(input, viewed);
  std::string body(input);
  body.reserve(body.size() + decodePadding());
  Record inPlace;
  std::optional<Error> inPlaceError = fromString(body, inPlace);
  if (viewError.has_value() != inPlaceError.has_value()) std::abort();
  if (viewError && (viewError->text.empty() || viewError->text.find('\n') != std::string::npos ||
                    viewError->text != inPlaceError->text)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check<OpsData>(input, decodeOps, decodeOps);
  check<PaperState>(input, decodePaper, decodePaper);
  return 0;
}
