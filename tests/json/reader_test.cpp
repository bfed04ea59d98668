#include "platform/json_reader.h"

#include "walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using platform::json::Kind;
using platform::json::Number;
using platform::json::read_through;
using platform::json::Reader;

std::string outcome(std::string_view document, bool skipped) {
  Reader reader(document);
  auto done = skipped ? reader.skip() : read_through(reader);
  if (done) done = reader.finish();
  return done ? "ok" : reader.message(done.error());
}

// The string's content, or the fault, read value by value.
std::string string_outcome(std::string_view document) {
  Reader reader(document);
  if (reader.peek() != Kind::string) return "no string";
  auto content = reader.string();
  if (!content) return reader.message(content.error());
  std::string text(*content);
  const auto done = reader.finish();
  return done ? text : reader.message(done.error());
}

// Bytes of that length that do not end a plain run of string, among them the neighbours of
// those that do: a space, DEL and the bytes of a two-byte character.
std::string plain_run(std::size_t length) {
  const std::string_view pieces[] = {" ", "\xC3\xA9", "\x7F", "!", "[", "#"};
  std::string run;
  for (std::size_t i = 0; run.size() < length; ++i) {
    const std::string_view piece = pieces[i % std::size(pieces)];
    run += run.size() + piece.size() <= length ? piece : "a";
  }
  return run;
}

struct DocumentCase {
  std::string_view document;
  std::string_view read;     // when read value by value
  std::string_view skipped;  // when skipped as one value; empty: same as read
};

TEST(Reader, GivesEachFaultWithItsPosition) {
  const DocumentCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0", ""},
      {"[1,", "EOF while parsing a value at line 1 column 3", ""},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5", ""},
      {"{\"a\":1, ", "EOF while parsing a value at line 1 column 8", ""},
      {"tr", "EOF while parsing a value at line 1 column 2", ""},
      {"-", "EOF while parsing a value at line 1 column 1", ""},
      {"1.", "EOF while parsing a value at line 1 column 2", ""},
      {"1e+", "EOF while parsing a value at line 1 column 3", ""},
      {"[", "EOF while parsing a list at line 1 column 1", ""},
      {"[[1]", "EOF while parsing a list at line 1 column 4", ""},
      {"{", "EOF while parsing an object at line 1 column 1", ""},
      {"{\"a\" ", "EOF while parsing an object at line 1 column 5", ""},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6", ""},
      {"\"abc", "EOF while parsing a string at line 1 column 4", ""},
      {"\"\\", "EOF while parsing a string at line 1 column 2", ""},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5", ""},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7", ""},
      {"NaN", "expected value at line 1 column 1", ""},
      {"[1,Infinity]", "expected value at line 1 column 4", ""},
      {"'a'", "expected value at line 1 column 1", ""},
      {"+1", "expected value at line 1 column 1", ""},
      {".5", "expected value at line 1 column 1", ""},
      {"[1,}", "expected value at line 1 column 4", ""},
      {"nulL", "expected ident at line 1 column 4", ""},
      {"[tru]", "expected ident at line 1 column 5", ""},
      {"falsy", "expected ident at line 1 column 5", ""},
      {"{\"a\" 1}", "expected `:` at line 1 column 6", ""},
      {"{\"a\"}", "expected `:` at line 1 column 5", ""},
      {"[1 2]", "expected `,` or `]` at line 1 column 4", ""},
      {"[1}", "expected `,` or `]` at line 1 column 3", ""},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8", ""},
      {"{\"a\":1]", "expected `,` or `}` at line 1 column 7", ""},
      {"{1:2}", "key must be a string at line 1 column 2", ""},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8", ""},
      {"{,}", "key must be a string at line 1 column 2", ""},
      {"[1,]", "trailing comma at line 1 column 4", ""},
      {"{\"a\":1, }", "trailing comma at line 1 column 9", ""},
      {"[1,\n]", "trailing comma at line 2 column 1", ""},
      {"1 2", "trailing characters at line 1 column 3", ""},
      {"{} x", "trailing characters at line 1 column 4", ""},
      {"[]]", "trailing characters at line 1 column 3", ""},
      {"01", "invalid number at line 1 column 2", ""},
      {"-01", "invalid number at line 1 column 3", ""},
      {"-a", "invalid number at line 1 column 2", ""},
      {"1.a", "invalid number at line 1 column 3", ""},
      {"1.e5", "invalid number at line 1 column 3", ""},
      {"1e-x", "invalid number at line 1 column 4", ""},
      {"1e400", "number out of range at line 1 column 5", "ok"},
      {"[-2e308]", "number out of range at line 1 column 7", "ok"},
      {"1e99999999999999999999", "number out of range at line 1 column 22", "ok"},
      {"100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
       "number out of range at line 1 column 324", "ok"},
      {"[1e-400,-0.0001e-99999999999,0e99999]", "ok", ""},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3", ""},
      {"\"\t\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2", ""},
      {"{\"a\x1f\":1}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4", ""},
      {"\"\\x\"", "invalid escape at line 1 column 3", ""},
      {"\"\\U0041\"", "invalid escape at line 1 column 3", ""},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6", ""},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3", "ok"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4", "ok"},          // overlong
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5", "ok"},      // surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 6", "ok"},  // beyond U+10FFFF
      {"\"\xE2\x82\"", "invalid unicode code point at line 1 column 4", "ok"},          // cut short
      {"\"\xC3\\u00a9\"", "invalid unicode code point at line 1 column 9", "ok"},       // cut by an escape
      {"{\"\xFF\":1}", "invalid unicode code point at line 1 column 4", "ok"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7", "ok"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13", "ok"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8", "ok"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9", "ok"},
      {"[1,\n2,\n x]", "expected value at line 3 column 2", ""},
      {"{\n\"a\":\"\xD0\xB4\xD0\xB0\" x}", "expected `,` or `}` at line 2 column 12", ""},  // columns count bytes
      {" {\"a\" : [ true , false , null , -0.5E+3 , \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\" ] } \r\n\t", "ok", ""},
  };
  for (const auto& c : cases) {
    const auto skipped = c.skipped.empty() ? c.read : c.skipped;
    EXPECT_EQ(outcome(c.document, false), c.read) << "read: " << c.document;
    EXPECT_EQ(outcome(c.document, true), skipped) << "skipped: " << c.document;
  }
}

// A run of string is scanned in blocks of several bytes: what ends it must be found at every
// offset of a block, with more bytes loaded after it.
TEST(Reader, EndsAPlainRunOfStringAtEveryOffset) {
  const std::string after(40, ' ');
  for (std::size_t length = 0; length < 40; ++length) {
    SCOPED_TRACE(length);
    const std::string run = plain_run(length);
    for (const std::string& document : {'"' + run + '"' + after, '"' + run + "\\n" + run + '"' + after}) {
      EXPECT_EQ(outcome(document, true), "ok");
    }
    EXPECT_EQ(string_outcome('"' + run + '"' + after), run);
    EXPECT_EQ(string_outcome('"' + run + "\\n" + run + '"' + after), run + '\n' + run);
    for (const char control : {'\0', '\x1F'}) {
      const std::string document = '"' + run + control + '"' + after;
      const std::string fault = "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                std::to_string(length + 2);
      EXPECT_EQ(outcome(document, false), fault);
      EXPECT_EQ(outcome(document, true), fault);
    }
  }
}

TEST(Reader, ResolvesEscapes) {
  Reader reader(R"("a\"\\\/\b\f\n\r\t\u00e9\u0416\ud83d\ude00\u0000z")");
  ASSERT_EQ(reader.peek(), Kind::string);
  const auto text = reader.string();
  ASSERT_TRUE(text.has_value()) << text.error().description;
  EXPECT_EQ(*text, std::string_view("a\"\\/\b\f\n\r\t\xC3\xA9\xD0\x96\xF0\x9F\x98\x80\0z", 19));
}

TEST(Reader, KeepsIntegersExactWhereTheyFit) {
  struct NumberCase {
    std::string_view text;
    Number number;
  };
  const NumberCase cases[] = {
      {"0", std::uint64_t{0}},
      {"18446744073709551615", std::uint64_t{18446744073709551615u}},
      {"-1", std::int64_t{-1}},
      {"-9223372036854775808", std::int64_t{INT64_MIN}},
      {"-9223372036854775809", -9223372036854775809.0},
      {"18446744073709551616", 18446744073709551616.0},
      {"1.0", 1.0},
      {"1E2", 100.0},
      {"2.5e-324", 5e-324},
      {"-1e-400", -0.0},
  };
  for (const auto& c : cases) {
    Reader reader(c.text);
    ASSERT_EQ(reader.peek(), Kind::number);
    EXPECT_EQ(reader.number(), c.number) << c.text;
  }
  Reader negative_zero("-0");
  ASSERT_EQ(negative_zero.peek(), Kind::number);
  const auto zero = negative_zero.number();
  ASSERT_TRUE(zero && std::holds_alternative<double>(*zero));
  EXPECT_TRUE(std::signbit(std::get<double>(*zero)));
}

TEST(Reader, EntersAtMost127Levels) {
  const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_EQ(outcome(nested(127), false), "ok");
  EXPECT_EQ(outcome(nested(128), false), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(outcome(nested(100000), true), "ok");  // skipping has no limit
}

TEST(Reader, NamesTheValueOfAWrongKind) {
  struct WrongKindCase {
    std::string_view document;
    std::string_view message;
  };
  const WrongKindCase cases[] = {
      {"null", "invalid type: null, expected X at line 1 column 4"},
      {" false", "invalid type: boolean `false`, expected X at line 1 column 6"},
      {"-12", "invalid type: integer `-12`, expected X at line 1 column 3"},
      {"1e2", "invalid type: floating point `100.0`, expected X at line 1 column 3"},
      {"1e20", "invalid type: floating point `1e+20`, expected X at line 1 column 4"},
      {"\"a\\\"\\\\\\n\\r\\t\\u0000\\u001b\\u007f\\u0085\\u00a0/'\xD0\xB4\"",
       "invalid type: string \"a\\\"\\\\\\n\\r\\t\\0\\u{1b}\\u{7f}\\u{85}\xC2\xA0/'\xD0\xB4\", expected X at line 1 "
       "column 47"},
      {"\n  [1]", "invalid type: sequence, expected X at line 2 column 2"},
      {"{\"a\":1}", "invalid type: map, expected X at line 1 column 0"},
      // A fault while reading the value comes first.
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
  };
  for (const auto& c : cases) {
    Reader reader(c.document);
    ASSERT_TRUE(reader.peek().has_value()) << c.document;
    EXPECT_EQ(reader.message(reader.invalid_type("X")), c.message) << c.document;
  }
}

}  // namespace
