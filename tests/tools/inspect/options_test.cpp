/*
 * Checks the command-line parser and the Unix-seconds parser directly, without starting a program.
 * Accepted lines are compared field by field, rejected ones by a fragment of their message. Times
 * are compared as whole nanoseconds, so an error of a single nanosecond shows.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace korvane::inspect {
namespace {

using std::chrono::nanoseconds;
using Clock = std::chrono::system_clock;

// A signed 64-bit count of nanoseconds reaches about 9.22 billion seconds either side of 1970,
// which covers the accepted times below.
std::int64_t nanosOf(Clock::time_point t) {
  return std::chrono::duration_cast<nanoseconds>(t.time_since_epoch()).count();
}

TEST(InspectArguments, AcceptedCommandLines) {
  struct Case {
    std::vector<std::string_view> arguments;
    DocumentKind kind;
    std::string source;
    bool pretty;
    bool alerts;
    std::optional<std::int64_t> nowNanos;
  };
  // Options may stand before or after the positional arguments. A lone "-" is a source, and after
  // "--" even "-odd name" is one. An empty last column means that no time was given.
  const Case table[] = {
      {{"ops", "doc.json"}, DocumentKind::Ops, "doc.json", false, false, {}},
      {{"paper", "-"}, DocumentKind::Paper, "-", false, false, {}},
      {{"--pretty", "paper", "p.json"}, DocumentKind::Paper, "p.json", true, false, {}},
      {{"ops", "o.json", "--pretty"}, DocumentKind::Ops, "o.json", true, false, {}},
      {{"--alerts", "ops", "-"}, DocumentKind::Ops, "-", false, true, {}},
      {{"--alerts", "--now", "1000.9", "ops", "o"}, DocumentKind::Ops, "o", false, true, 1'000'900'000'000},
      {{"ops", "o", "--alerts", "--now=-2.5"}, DocumentKind::Ops, "o", false, true, -2'500'000'000},
      {{"ops", "--", "-odd name"}, DocumentKind::Ops, "-odd name", false, false, {}},
  };
  for (const auto& c : table) {
    const auto parsed = parseArguments(c.arguments);
    ASSERT_EQ(parsed.outcome, ParseOutcome::Run) << parsed.error;
    EXPECT_EQ(parsed.options.kind, c.kind);
    EXPECT_EQ(parsed.options.source, c.source);
    EXPECT_EQ(parsed.options.pretty, c.pretty);
    EXPECT_EQ(parsed.options.alerts, c.alerts);
    // Fatal on a mismatch, because the check below dereferences the parsed time.
    ASSERT_EQ(parsed.options.now.has_value(), c.nowNanos.has_value());
    if (c.nowNanos) {
      EXPECT_EQ(nanosOf(*parsed.options.now), *c.nowNanos);
    }
  }
}

TEST(InspectArguments, HelpWherever) {
  // Help wins over other errors: "ops --help" lacks its FILE and still asks for help.
  for (const auto& arguments :
       std::vector<std::vector<std::string_view>>{{"--help"}, {"-h"}, {"ops", "x", "--help"}, {"ops", "--help"}}) {
    EXPECT_EQ(parseArguments(arguments).outcome, ParseOutcome::Help);
  }
}

TEST(InspectArguments, UsageErrorsSayWhatIsWrong) {
  // Options that do not fit the chosen output are refused, not ignored: --pretty clashes with
  // --alerts, and --now means nothing without it.
  const std::pair<std::vector<std::string_view>, std::string_view> table[] = {
      {{}, "missing document kind"},
      {{"ops"}, "missing FILE"},
      {{"trades", "x"}, "unknown document kind trades"},
      {{"ops", "a", "b"}, "unexpected argument b"},
      {{"-x", "ops", "a"}, "unknown option -x"},
      {{"--alerts", "paper", "p"}, "--alerts applies to the ops document only"},
      {{"--alerts", "--pretty", "ops", "o"}, "--pretty applies to the JSON output only"},
      {{"--now", "5", "ops", "o"}, "--now applies to --alerts only"},
      {{"--alerts", "ops", "o", "--now"}, "--now needs a value"},
      {{"--alerts", "--now", "yesterday", "ops", "o"}, "--now needs Unix seconds"},
  };
  for (const auto& [arguments, message] : table) {
    const auto parsed = parseArguments(arguments);
    EXPECT_EQ(parsed.outcome, ParseOutcome::UsageError) << message;
    EXPECT_NE(parsed.error.find(message), std::string::npos) << parsed.error;
  }
}

// Rounding goes towards minus infinity, not zero: -0.0000000001 is a tenth of a nanosecond before
// 0 and becomes -1. Extra digits that are all zero cause no such step, so -1.0000000000 stays
// exactly -1 second.
TEST(UnixSeconds, ExactToTheNanosecondAndRoundedDown) {
  const std::pair<std::string_view, std::int64_t> table[] = {
      {"0", 0},
      {"1700000000", 1'700'000'000'000'000'000},
      {"1000.9", 1'000'900'000'000},
      {"1.000000001", 1'000'000'001},
      // Digits past the nanosecond round down: a double would have made this 1700000001.
      {"1700000000.9999999999", 1'700'000'000'999'999'999},
      {"-2.5", -2'500'000'000},
      {"-0.0000000001", -1},
      {"-1.0000000000", -1'000'000'000},
  };
  for (const auto& [text, nanos] : table) {
    const auto t = parseUnixSeconds(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(nanosOf(*t), nanos) << text;
  }
}

TEST(UnixSeconds, RejectsWhatIsNotADecimalTimeInRange) {
  // A dot needs digits on both sides, and signs other than minus, spaces, exponents and hex are
  // refused. 99999999999 is well formed, but as nanoseconds it is about 1e20, beyond the 64-bit
  // limit near 9.22e18; the last entry is 2^63, too large even as whole seconds.
  for (const std::string_view text : {"", "-", ".5", "5.", "1e9", "+5", " 5", "5 ", "0x10", "1.2.3", "nan",
                                      "99999999999", "-99999999999", "9223372036854775808"}) {
    EXPECT_FALSE(parseUnixSeconds(text)) << text;
  }
}

}  // namespace
}  // namespace korvane::inspect
