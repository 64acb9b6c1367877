#pragma once
// korvane-inspect's command line, parsed without touching any file.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::inspect {

enum class DocumentKind { Ops, Paper };

struct Options {
  DocumentKind kind = DocumentKind::Ops;
  std::string source;  // a file path, or "-" for standard input
  bool pretty = false;
  bool alerts = false;
  std::optional<std::chrono::system_clock::time_point> now;  // --now; else the clock at run time
};

enum class ParseOutcome { Run, Help, UsageError };

struct ParsedArguments {
  ParseOutcome outcome = ParseOutcome::UsageError;
  Options options;    // meaningful for Run
  std::string error;  // for UsageError: one line saying what is wrong
};

ParsedArguments parseArguments(const std::vector<std::string_view>& arguments);

// A Unix time in decimal seconds ("1700000000", "-5", "1000.25") as a clock time point, exact to
// the nanosecond (further digits round down). Empty when the text is not such a number or lies
// outside the clock's range.
std::optional<std::chrono::system_clock::time_point> parseUnixSeconds(std::string_view text);

extern const std::string_view kUsage;  // the short usage text, ending in a newline
extern const std::string_view kHelp;   // kUsage and an explanation

}  // namespace korvane::inspect
