/*
 * Reads a whole file into memory and decodes it into a newly allocated document, with both public
 * readers sharing one template and differing only in document type and decoder.
 */
#include "state/file_feeds.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "api/decode.h"

namespace korvane {
namespace {

template <typename Doc, typename Decode>
api::Fetched<Doc> readDocument(const std::string& path, Decode decode) {
  // Binary mode keeps the length measured at the end equal to the bytes read; newline translation
  // could make the read fall short and fail.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)), '\0');
  // The seek is needed because the stream was opened at its end. An empty file passes, as reading
  // 0 bytes succeeds, and the decoder judges the empty text.
  if (size < 0 || !in.seekg(0) || !in.read(text.data(), size)) {
    return {nullptr, api::Error("cannot read " + path)};
  }
  auto doc = std::make_shared<Doc>();
  // A document left half filled by a failed decode is dropped here, so callers get either a full
  // document or an error.
  if (auto err = decode(text, *doc)) return {nullptr, api::Error("JSON 解析失败: " + err->text)};
  return {std::move(doc), std::nullopt};
}

}  // namespace

api::Fetched<api::OpsData> readOpsFile(const std::string& path) {
  return readDocument<api::OpsData>(
      path, [](const std::string& text, api::OpsData& doc) { return api::decodeOps(text, doc); });
}

api::Fetched<api::PaperState> readPaperFile(const std::string& path) {
  return readDocument<api::PaperState>(
      path, [](const std::string& text, api::PaperState& doc) { return api::decodePaper(text, doc); });
}

}  // namespace korvane
