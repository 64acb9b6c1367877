#pragma once
// The feed client: one HTTPS GET of a JSON document through one shared client, decoded leniently.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/error.h"
#include "api/records.h"

namespace korvane::api {

// What one fetch gives: the document on success, else no document and the error.
template <class T>
struct Fetched {
  std::shared_ptr<const T> doc;
  std::optional<Error> err;
};

// At most this many bytes of a body are kept, counted after transparent decompression.
inline constexpr std::size_t maxBodyBytes = 8'388'608;

// The transport alone: GET `url` through the shared client into `body` (cleared first). A body
// longer than maxBodyBytes is cut there without an error of its own. `body` keeps decodePadding()
// bytes of spare capacity so the decoder can parse it in place. Redirects are followed (at most
// 10 in a row), never from https to plain http; each hop takes its proxy from the environment
// (api/proxy.h). Errors: the transport's own text naming the URL (without user-info), and the
// proxy ("proxy host:port: ...") when it is the proxy that failed; "HTTP %d" for a status other
// than 200, whose body is not read.
std::optional<Error> getBody(const std::string& url, std::string& body);
// The same, also telling whether the body was cut at maxBodyBytes.
std::optional<Error> getBody(const std::string& url, std::string& body, bool& capped);

// What follows "JSON 解析失败: " when a body cut at maxBodyBytes does not decode: cut, a valid
// document reads as broken JSON ("unclosed string"), which would blame the server's encoder.
inline constexpr const char* oversizeText = "document exceeds the 8 MiB limit (8388608 bytes)";
static_assert(maxBodyBytes == 8'388'608, "oversizeText names the cap");

// GET `url` through the shared client and decode the body into `target` (a fresh, empty record).
// Errors: the transport's own text; "HTTP %d" for a status other than 200; "JSON 解析失败: " + the
// decoder's text, or + "document exceeds the 8 MiB limit (8388608 bytes)" when the body was cut
// at maxBodyBytes and what was kept does not decode.
std::optional<Error> getJSON(const std::string& url, OpsData& target);
std::optional<Error> getJSON(const std::string& url, PaperState& target);

// `base` is a server's base URL (scheme and host, no trailing slash).
Fetched<OpsData> fetchOps(std::string_view base);
Fetched<PaperState> fetchPaper(std::string_view base);

}  // namespace korvane::api
