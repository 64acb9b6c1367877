#pragma once
// A small JSON text writer for korvane-inspect: compact (one line) or indented by two spaces.
// The caller states the structure (beginObject, key, value ..., endObject); the writer places
// commas, separators and indentation.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::inspect {

class JsonWriter {
 public:
  // Without a sink the whole text stays in text(). With one, the text goes out to it in blocks of
  // about 64 KiB as it is made (flush() sends the rest), so a document of many megabytes never
  // sits in memory whole.
  explicit JsonWriter(bool pretty = false, std::FILE* sink = nullptr);

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // Inside an object: the member name for the value that follows.
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  // Shortest text that reads back as the same double. JSON has no infinity or NaN: those print
  // as null rather than as text no reader accepts.
  void number(double value);
  void string(std::string_view text);
  // A value that is already JSON text (a raw member). Printed without its insignificant white
  // space so that the output stays on one line; empty text prints null.
  void raw(std::string_view json);

  // What has not gone to the sink yet: all of it when there is no sink.
  const std::string& text() const { return out_; }
  // Sends what is left to the sink; false if the sink reported a write error at any point.
  bool flush();

 private:
  void beforeValue();
  void newline();
  void close(char bracket);

  void spill();

  bool pretty_;
  std::FILE* sink_;
  bool failed_ = false;
  bool afterKey_ = false;
  // One entry per open object or array: whether it has an item yet. Not vector<bool>: reaching
  // its last bit before every value cost more than placing the comma.
  std::vector<char> hasItems_;
  std::string out_;
};

// `text` as a JSON string literal, quotes included. Bytes that are not valid UTF-8 become
// U+FFFD so that the result is always valid JSON.
void appendQuoted(std::string& out, std::string_view text);

// `json` without white space outside string literals.
void appendMinified(std::string& out, std::string_view json);

}  // namespace korvane::inspect
