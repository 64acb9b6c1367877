/*
 * Turns the command line into a checked set of options, opening no file on the way. A single pass
 * over the arguments sets flags and collects positionals and the raw --now text. Checks that
 * depend on several arguments wait until that pass ends, so options may come in any order. The
 * time text goes through parseUnixSeconds, which works in integers throughout so that no digit is
 * lost to floating point. Each failure is returned as a message in the result.
 */
#include "options.h"

#include <algorithm>
#include <cstdint>

namespace korvane::inspect {

const std::string_view kUsage =
    "usage: korvane-inspect [--pretty] ops|paper FILE\n"
    "       korvane-inspect --alerts [--now UNIX_SECONDS] ops FILE\n";

// The first two lines repeat kUsage word for word, so a change to the syntax belongs in both
// texts.
const std::string_view kHelp =
    "usage: korvane-inspect [--pretty] ops|paper FILE\n"
    "       korvane-inspect --alerts [--now UNIX_SECONDS] ops FILE\n"
    "\n"
    "Decodes a station document as the dashboard does and prints what it read.\n"
    "\n"
    "  ops FILE     the operations document (/data/ops.json)\n"
    "  paper FILE   the paper-trading document (/api/paper/state)\n"
    "               FILE - reads standard input; an https:// URL is fetched as the\n"
    "               dashboard fetches it (10 s limit, 8 MiB cap, verified TLS; the CA\n"
    "               file in SSL_CERT_FILE is trusted, proxies come from the environment);\n"
    "               a server's base URL (https://host[:port]) gets the document's path\n"
    "\n"
    "Without --alerts the decoded record is printed as one JSON object: every member under\n"
    "its wire key, absent members as null, lenient flags and counts as read.\n"
    "\n"
    "  --pretty             indent the JSON output\n"
    "  --alerts             print the ops alerts instead, one a line, tab-separated:\n"
    "                       label, code, scope, title, detail\n"
    "  --now UNIX_SECONDS   evaluate the alerts at this time (fractions allowed)\n"
    "                       instead of the current time\n"
    "  --help               show this text\n"
    "\n"
    "Exit status: 0 on success; 1 when the file cannot be read or fetched, or the document does not\n"
    "decode (the dashboard's error text is printed on standard error); 2 on a usage error.\n";

std::optional<std::chrono::system_clock::time_point> parseUnixSeconds(std::string_view text) {
  // Only a leading minus is taken off; "+5" and "--5" still hold a non-digit and are refused
  // below.
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);

  // Without a point, find gives npos and substr(0, npos) takes the entire text. "1000.25" splits
  // into "1000" and "25".
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  auto allDigits = [](std::string_view s) {
    for (const char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  // allDigits holds for empty text, so emptiness is tested separately: "", "-", ".5" and "5." are
  // all refused. "1.2.3" fails because the second point stays in the fraction.
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction) ||
      (point != std::string_view::npos && fraction.empty())) {
    return std::nullopt;
  }

  using std::chrono::nanoseconds;
  using Duration = std::chrono::system_clock::duration;
  // Whole seconds the clock (and the nanosecond sum below) can hold, less one for the fraction.
  const std::int64_t limit =
      std::min(std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count(),
               std::chrono::duration_cast<std::chrono::seconds>(nanoseconds::max()).count()) - 1;
  std::int64_t seconds = 0;
  // Checking the limit after every digit keeps the next multiplication by ten from overflowing,
  // however long the text is.
  for (const char c : whole) {
    seconds = seconds * 10 + (c - '0');
    if (seconds > limit) return std::nullopt;
  }
  std::int64_t nanos = 0;
  bool droppedDigits = false;
  // Reads exactly nine places, padding with zeros: "25" becomes 250000000 nanoseconds.
  for (std::size_t i = 0; i < 9; ++i) {
    nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  for (std::size_t i = 9; i < fraction.size(); ++i) {
    droppedDigits = droppedDigits || fraction[i] != '0';
  }

  std::int64_t total = seconds * 1'000'000'000 + nanos;
  // Dropped digits already round a positive time down, but a negative one needs a step further:
  // "-0.0000000001" has a total of 0 and becomes -1 nanosecond.
  if (negative) total = -total - (droppedDigits ? 1 : 0);  // round down, also below zero
  // floor, unlike duration_cast, also rounds towards the past below zero when the clock's tick is
  // coarser than a nanosecond.
  return std::chrono::system_clock::time_point(
      std::chrono::floor<Duration>(nanoseconds(total)));
}

ParsedArguments parseArguments(const std::vector<std::string_view>& arguments) {
  ParsedArguments parsed;
  // Hands back a copy of the result so far; options read before the error stay set in it.
  auto fail = [&](std::string message) {
    parsed.outcome = ParseOutcome::UsageError;
    parsed.error = std::move(message);
    return parsed;
  };

  std::vector<std::string_view> positional;
  std::optional<std::string_view> nowText;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" is a FILE value, not an option, and after "--" even names that begin with a dash
    // are positional.
    if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
      positional.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      // Help skips the remaining arguments and all later checks, but an error met earlier in the
      // pass wins.
      parsed.outcome = ParseOutcome::Help;
      return parsed;
    } else if (argument == "--pretty") {
      parsed.options.pretty = true;
    } else if (argument == "--alerts") {
      parsed.options.alerts = true;
    } else if (argument == "--now") {
      // The next argument is taken whatever it looks like, which lets "--now -5" through as a
      // negative time.
      if (i + 1 == arguments.size()) return fail("--now needs a value");
      nowText = arguments[++i];
    } else if (argument.starts_with("--now=")) {
      nowText = argument.substr(6);
    } else {
      return fail("unknown option " + std::string(argument));
    }
  }

  if (positional.empty()) return fail("missing document kind (ops or paper)");
  if (positional[0] == "ops") {
    parsed.options.kind = DocumentKind::Ops;
  } else if (positional[0] == "paper") {
    parsed.options.kind = DocumentKind::Paper;
  } else {
    return fail("unknown document kind " + std::string(positional[0]) + " (ops or paper)");
  }
  if (positional.size() < 2) return fail("missing FILE (- for standard input)");
  if (positional.size() > 2) return fail("unexpected argument " + std::string(positional[2]));
  parsed.options.source = std::string(positional[1]);

  if (parsed.options.alerts && parsed.options.kind != DocumentKind::Ops) {
    return fail("--alerts applies to the ops document only");
  }
  if (parsed.options.alerts && parsed.options.pretty) return fail("--pretty applies to the JSON output only");
  // Parsed only now because --alerts may follow --now. If --now is repeated, the last one counts,
  // and an empty "--now=" is refused here.
  if (nowText) {
    if (!parsed.options.alerts) return fail("--now applies to --alerts only");
    parsed.options.now = parseUnixSeconds(*nowText);
    if (!parsed.options.now) return fail("--now needs Unix seconds, e.g. 1700000000 or 1700000000.5");
  }

  parsed.outcome = ParseOutcome::Run;
  return parsed;
}

}  // namespace korvane::inspect
