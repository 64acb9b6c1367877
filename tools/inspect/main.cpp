// korvane-inspect: decodes a station document the way the dashboard does and prints the record it
// read, or the alerts it raises. Reading the source, decoding and printing are separate steps so
// that another kind of source only changes the first.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "alerts/alerts.h"
#include "api/client.h"
#include "api/decode.h"
#include "options.h"
#include "render.h"

namespace korvane::inspect {
namespace {

constexpr std::string_view kProgram = "korvane-inspect";

// The whole text of a file, or of standard input for "-". On failure `error` says why.
std::optional<std::string> readSource(const std::string& source, std::string& error) {
  const bool standardInput = source == "-";
  const std::string name = standardInput ? "standard input" : source;
  std::FILE* file = standardInput ? stdin : std::fopen(source.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  bool failed = false;
  int readErrno = 0;
  try {
    // A regular file's size is known up front: one allocation, already with the decoder's padding.
    std::error_code sizeError;
    if (!standardInput && std::filesystem::is_regular_file(source, sizeError)) {
      if (const auto size = std::filesystem::file_size(source, sizeError); !sizeError) {
        text.reserve(size + api::decodePadding());
      }
    }
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    failed = std::ferror(file) != 0;
    readErrno = errno;
  } catch (const std::bad_alloc&) {
    failed = true;
    readErrno = ENOMEM;
  } catch (const std::length_error&) {
    failed = true;
    readErrno = EFBIG;
  }
  if (!standardInput) std::fclose(file);
  if (failed) {
    error = "cannot read " + name + ": " + std::strerror(readErrno);
    return std::nullopt;
  }
  // Spare capacity lets the decoder parse in place instead of copying the text.
  text.reserve(text.size() + api::decodePadding());
  return text;
}

template <class Record>
int printRecord(const Options& options, const Record& record) {
  JsonWriter json(options.pretty);
  writeRecord(json, record);
  std::cout << json.text() << '\n';
  return 0;
}

int printAlerts(const Options& options, const api::OpsData* ops, std::string_view opsErr) {
  const auto now = options.now.value_or(std::chrono::system_clock::now());
  std::cout << alertLines(evaluateOpsAlerts(ops, opsErr, now));
  return 0;
}

// The error text the dashboard stores for a body that does not decode.
int decodeFailure(const api::Error& error) {
  std::cerr << "JSON 解析失败: " << error.text << '\n';
  return 1;
}

bool isUrl(std::string_view source) {
  return source.starts_with("https://") || source.starts_with("http://");
}

int run(const Options& options) {
  std::string error;
  std::optional<std::string> text;
  if (isUrl(options.source)) {
    // Fetched as the dashboard fetches; a failure prints the error text the dashboard would store.
    // A server's base URL (nothing after the host) gets the document's path, as in the dashboard.
    std::string url = options.source;
    if (url.find('/', url.find("://") + 3) == std::string::npos)
      url += options.kind == DocumentKind::Ops ? "/data/ops.json" : "/api/paper/state";
    text.emplace();
    if (auto failure = api::getBody(url, *text)) {
      std::cerr << failure->text << '\n';
      return 1;
    }
  } else {
    text = readSource(options.source, error);
  }
  if (!text) {
    std::cerr << kProgram << ": " << error << '\n';
    return 1;
  }

  if (options.kind == DocumentKind::Ops) {
    api::OpsData ops;
    if (auto failure = api::decodeOps(*text, ops)) return decodeFailure(*failure);
    return options.alerts ? printAlerts(options, &ops, "") : printRecord(options, ops);
  }
  api::PaperState paper;
  if (auto failure = api::decodePaper(*text, paper)) return decodeFailure(*failure);
  return printRecord(options, paper);
}

}  // namespace
}  // namespace korvane::inspect

int main(int argc, char** argv) {
  using namespace korvane::inspect;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedArguments parsed = parseArguments(arguments);
  switch (parsed.outcome) {
    case ParseOutcome::Help:
      std::cout << kHelp;
      return 0;
    case ParseOutcome::UsageError:
      std::cerr << kProgram << ": " << parsed.error << '\n' << kUsage;
      return 2;
    case ParseOutcome::Run:
      break;
  }
  const int status = run(parsed.options);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kProgram << ": cannot write standard output\n";
    return 1;
  }
  return status;
}
