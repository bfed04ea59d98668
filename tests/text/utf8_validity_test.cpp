#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::text::is_valid_utf8;

TEST(IsValidUtf8, RefusesEveryIllFormedSequenceAfterAnyRunOfAscii) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"ERROR: Видео · €😀 \uFFFD", true},
      {std::string("a\0b", 3), true},
      {"\xED\x9F\xBF", true},      // U+D7FF, just below the surrogates
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"a\xFF"
       "bcdefghijk",
       false},
      {"\x80", false},      // a lone continuation byte
      {"\xE2\x82", false},  // cut short at the end
      {"\xE2\x82"
       "a",
       false},                      // cut short before ASCII
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong three-byte form
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
  };
  // Runs of ASCII are passed over a word at a time: up to two words and a bit before each case.
  for (std::size_t ascii = 0; ascii <= 17; ++ascii) {
    for (const auto& c : cases) {
      const std::string bytes = std::string(ascii, 'a') + c.bytes;
      EXPECT_EQ(is_valid_utf8(bytes), c.valid) << ascii << " + " << c.bytes;
    }
  }
}

}  // namespace
