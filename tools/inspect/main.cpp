// korvane-inspect: decodes a station document the way the dashboard does and prints the record it
// read, or the alerts it raises. Reading the source, decoding and printing are separate steps so
// that another kind of source only changes the first.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "alerts/alerts.h"
#include "api/client.h"
#include "api/decode.h"
#include "options.h"
#include "render.h"
#include "url_fetch.h"

namespace korvane::inspect {
namespace {

constexpr std::string_view kProgram = "korvane-inspect";

// A document's text, and how many bytes from its start may be read: the decoder reads a little
// past the end (its padding) and then parses in place.
class SourceText {
 public:
  SourceText() = default;
  SourceText(const SourceText&) = delete;
  SourceText& operator=(const SourceText&) = delete;
  ~SourceText() {
#ifndef _WIN32
    if (map_ != nullptr) ::munmap(map_, mapLength_);
#endif
  }

  std::string_view text() const {
    return map_ != nullptr ? std::string_view(static_cast<const char*>(map_), mapSize_)
                           : std::string_view(owned_);
  }
  std::size_t readable() const { return map_ != nullptr ? mapLength_ : owned_.capacity(); }

  // Text read or fetched into memory, given spare capacity for the padding.
  void own(std::string text) {
    owned_ = std::move(text);
    owned_.reserve(owned_.size() + api::decodePadding());
  }

#ifndef _WIN32
  // A regular file mapped whole, its pages filled in one go (MAP_POPULATE): no copy, no zeroing,
  // no fault per page. Read into memory instead, the 8 MiB document cost the process more than
  // decoding it. Anonymous zero pages follow the file for the padding. False when it cannot.
  bool map(int fd) {
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t length = (size + api::decodePadding() + page - 1) / page * page;
    void* area = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return false;
    // The file over the start of the area; the rest of its last page reads as zeros.
    if (::mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED) {
      ::munmap(area, length);
      return false;
    }
    map_ = area;
    mapLength_ = length;
    mapSize_ = size;
    return true;
  }
#endif

 private:
  std::string owned_;
  void* map_ = nullptr;
  std::size_t mapLength_ = 0;
  std::size_t mapSize_ = 0;
};

// The whole text of a file, or of standard input for "-". On failure `error` says why.
bool readSource(const std::string& source, SourceText& out, std::string& error) {
  const bool standardInput = source == "-";
  const std::string name = standardInput ? "standard input" : source;
  std::FILE* file = standardInput ? stdin : std::fopen(source.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
#ifndef _WIN32
  if (!standardInput && out.map(::fileno(file))) {
    std::fclose(file);
    return true;
  }
#endif
  std::string text;
  bool failed = false;
  int readErrno = 0;
  try {
    // A regular file's size is known up front: one allocation, already with the padding.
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
    return false;
  }
  out.own(std::move(text));
  return true;
}

// Straight to the standard output in blocks as it is written: the record's text is as large as
// the document, and building it whole first cost as much as decoding it.
template <class Record>
int printRecord(const Options& options, const Record& record) {
  std::cout.flush();
  JsonWriter json(options.pretty, stdout);
  writeRecord(json, record);
  json.flush();
  std::fputc('\n', stdout);
  return 0;
}

int printAlerts(const Options& options, const api::OpsData* ops, std::string_view opsErr) {
  const auto now = options.now.value_or(std::chrono::system_clock::now());
  std::cout << alertLines(evaluateOpsAlerts(ops, opsErr, now));
  return 0;
}

// The error text the dashboard stores for a body that does not decode: for one cut at the
// client's cap, that it was too large.
int decodeFailure(const api::Error& error, bool capped) {
  std::cerr << "JSON 解析失败: " << (capped ? api::oversizeText : error.text) << '\n';
  return 1;
}

bool isUrl(std::string_view source) {
  return source.starts_with("https://") || source.starts_with("http://");
}

int run(const Options& options) {
  std::string error;
  SourceText source;
  bool capped = false;  // a fetched body cut at the client's cap
  if (isUrl(options.source)) {
    // Fetched as the dashboard fetches; a failure prints the error text the dashboard would store.
    // A server's base URL (nothing after the host) gets the document's path, as in the dashboard.
    std::string url = options.source;
    if (url.find('/', url.find("://") + 3) == std::string::npos)
      url += options.kind == DocumentKind::Ops ? "/data/ops.json" : "/api/paper/state";
    std::string body;
    std::optional<api::Error> failure;
    if (!fetchBody(url, body, capped, failure, error)) {
      std::cerr << kProgram << ": cannot load the URL fetcher: " << error << '\n';
      return 1;
    }
    if (failure) {
      std::cerr << failure->text << '\n';
      return 1;
    }
    source.own(std::move(body));
  } else if (!readSource(options.source, source, error)) {
    std::cerr << kProgram << ": " << error << '\n';
    return 1;
  }

  if (options.kind == DocumentKind::Ops) {
    api::OpsData ops;
    if (auto failure = api::decodeOps(source.text(), source.readable(), ops)) {
      return decodeFailure(*failure, capped);
    }
    return options.alerts ? printAlerts(options, &ops, "") : printRecord(options, ops);
  }
  api::PaperState paper;
  if (auto failure = api::decodePaper(source.text(), source.readable(), paper)) {
    return decodeFailure(*failure, capped);
  }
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
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::cerr << kProgram << ": cannot write standard output\n";
    return 1;
  }
  return status;
}
