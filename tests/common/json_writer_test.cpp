#include "common/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace korvane::json {
namespace {

std::string quoted(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

TEST(JsonWriter, QuotesStringsAsValidJson) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"本机 · …", "\"本机 · …\""},
      {"\xF0\x9F\x93\x88", "\"\xF0\x9F\x93\x88\""},  // four-byte sequence kept
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong slash, a surrogate,
      // a code point past U+10FFFF. Each bad byte becomes one U+FFFD.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xE4\xB8", R"("\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [text, want] : table) {
    EXPECT_EQ(quoted(text), want);
  }
}

TEST(JsonWriter, NumbersInShortestRoundTripForm) {
  const std::pair<double, std::string_view> table[] = {
      {0, "0"},
      {-0.0, "-0"},
      {42, "42"},
      {0.1, "0.1"},
      {-12.25, "-12.25"},
      {1700000000.5, "1700000000.5"},
      {1699999700000, "1699999700000"},
      {1e21, "1e+21"},
      {1e-7, "1e-07"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [value, want] : table) {
    Writer json;
    json.number(value);
    EXPECT_EQ(json.text(), want);
  }
}

// Whole numbers and numbers with a few decimals take a shorter road than other values; whatever
// the road, the text is the standard library's shortest round trip, character for character.
TEST(JsonWriter, EveryNumberAsTheStandardShortestRoundTrip) {
  std::vector<double> values = {1, -1, 5, 10, 100, 1e4, 1e5, 1e14, 9e14, 999999999999999,
                                1e15, 1e15 + 2, 123456789012345, 1700000000, 1700000060,
                                1699999700000, 0.5, 0.05, 0.001, 1e-4, 1.5e-4, 9.9999e-5, 0.1234,
                                0.12345, 12.5, -0.25, 10023.45, 90000.01, 2.675, 1.005, 0.3,
                                0.1 + 0.2, 1e15 - 0.5, 562949953421311.5, 4503599627370495.5,
                                112589990684262.4, 1125899906842.6243, 1e-5, 3.14159, 1e21};
  // Many more of the kinds the station sends: prices and equity with cents, time stamps, and
  // arbitrary doubles. A fixed seed keeps the run repeatable.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 200000; ++i) {
    const auto cents = static_cast<std::int64_t>(random() % 100'000'000'000ULL);
    values.push_back(static_cast<double>(cents) / 100);
    values.push_back(-static_cast<double>(cents % 1'000'000) / 10000);
    values.push_back(static_cast<double>(1'600'000'000 + static_cast<std::int64_t>(random() % 200'000'000)));
    double arbitrary;
    const std::uint64_t bits = random();
    std::memcpy(&arbitrary, &bits, sizeof bits);
    if (std::isfinite(arbitrary)) values.push_back(arbitrary);
    values.push_back(std::ldexp(static_cast<double>(random() % (1ULL << 53)), -static_cast<int>(random() % 60)));
  }
  int mismatches = 0;
  for (double value : values) {
    Writer json;
    json.number(value);
    char expected[32];
    const auto end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    if (json.text() != std::string_view(expected, static_cast<std::size_t>(end - expected)) &&
        ++mismatches <= 10) {
      ADD_FAILURE() << "value " << std::string_view(expected, end - expected) << " written as "
                    << json.text();
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Through a sink the text leaves in blocks as it is made; what arrives is the same text.
TEST(JsonWriter, SinkReceivesTheSameTextInBlocks) {
  for (bool pretty : {false, true}) {
    auto write = [&](Writer& json) {
      json.beginObject();
      json.key("curve");
      json.beginArray();
      for (int i = 0; i < 40000; ++i) {
        json.beginArray();
        json.integer(1700000000 + 60 * i);
        json.number(10000 + i * 0.37);
        json.endArray();
      }
      json.endArray();
      json.key("name");
      json.string(std::string(100000, 'x'));  // one value longer than a block
      json.endObject();
    };
    Writer whole(pretty);
    write(whole);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Writer streamed(pretty, file);
    write(streamed);
    EXPECT_LT(streamed.text().size(), whole.text().size()) << "the text must leave as it is made";
    EXPECT_TRUE(streamed.flush());
    EXPECT_EQ(streamed.text(), "");
    std::string arrived(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    ASSERT_EQ(std::fread(arrived.data(), 1, arrived.size(), file), arrived.size());
    std::fclose(file);
    EXPECT_EQ(arrived, whole.text()) << "pretty " << pretty;
  }
}

TEST(JsonWriter, RawValuesLoseOnlyInsignificantWhiteSpace) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {"", "null"},
      {"  17 ", "17"},
      {"{ \"a\" :\n [1, 2],\t\"b c\": \"x \\\" y\" }", R"({"a":[1,2],"b c":"x \" y"})"},
      {R"("ends with backslash \\" )", R"("ends with backslash \\")"},
  };
  for (const auto& [raw, want] : table) {
    Writer json;
    json.raw(raw);
    EXPECT_EQ(json.text(), want);
  }
}

void writeSample(Writer& json) {
  json.beginObject();
  json.key("a");
  json.integer(-9'007'199'254'740'993);
  json.key("empty list");
  json.beginArray();
  json.endArray();
  json.key("list");
  json.beginArray();
  json.boolean(true);
  json.beginObject();
  json.endObject();
  json.null();
  json.endArray();
  json.endObject();
}

TEST(JsonWriter, CompactAndIndentedLayout) {
  Writer compact;
  writeSample(compact);
  EXPECT_EQ(compact.text(), R"({"a":-9007199254740993,"empty list":[],"list":[true,{},null]})");

  Writer pretty(true);
  writeSample(pretty);
  EXPECT_EQ(pretty.text(),
            "{\n"
            "  \"a\": -9007199254740993,\n"
            "  \"empty list\": [],\n"
            "  \"list\": [\n"
            "    true,\n"
            "    {},\n"
            "    null\n"
            "  ]\n"
            "}");
}

// Each call returns the writer itself, so a chain writes into it; take() hands the text over.
TEST(JsonWriter, ChainedCallsWriteIntoTheSameWriter) {
  Writer stepwise;
  writeSample(stepwise);
  Writer chained;
  chained.beginObject().key("a").integer(-9'007'199'254'740'993);
  chained.key("empty list").beginArray().endArray();
  chained.key("list").beginArray().boolean(true).beginObject().endObject().null().endArray();
  chained.endObject();
  EXPECT_EQ(chained.take(), stepwise.text());
  EXPECT_EQ(chained.text(), "");
}

}  // namespace
}  // namespace korvane::json
