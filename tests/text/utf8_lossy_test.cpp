#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::text::decode_utf8_lossy;

TEST(DecodeUtf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = "\uFFFD";
  const Case cases[] = {
      {"", ""},
      {"ERROR: Видео · €😀 \uFFFD", "ERROR: Видео · €😀 \uFFFD"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\x80\x80", r + r},  // lone continuation bytes
      {"\xE2\x82", r},      // cut short at the end
      {"\xE2\x82"
       "a",
       r + "a"},  // cut short before ASCII
      {"\xF0\x9F\x98"
       "\xE2\x82\xAC",
       r + "€"},                            // cut short before a whole character
      {"\xC0\xAF", r + r},                  // overlong: C0 starts nothing
      {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF5", r},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
}

}  // namespace
