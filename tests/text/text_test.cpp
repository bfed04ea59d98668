#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase {
  std::string_view input;
  std::string_view expected;
};

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const TrimCase cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\xC2\xA0x\xC2\xA0", "x"},      // no-break space
      {"\xC2\x85x\xE1\x9A\x80", "x"},  // next line, ogham space mark
      {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},
      {"\xE2\x80\xAFx\xE2\x81\x9F\xE3\x80\x80", "x"},
      {"a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},                               // inside: kept
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not White_Space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // nor is the byte-order mark
      {"\xE2\x80x", "\xE2\x80x"},          // a broken sequence stops the trim
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::text::trim(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(ToUpper, UsesFullLocaleIndependentMapping) {
  EXPECT_EQ(platform::text::to_upper("mp4"), "MP4");
  EXPECT_EQ(platform::text::to_upper(""), "");
  EXPECT_EQ(platform::text::to_upper("straße"), "STRASSE");    // ß becomes two letters
  EXPECT_EQ(platform::text::to_upper("i"), "I");               // no Turkish dotted I
  EXPECT_EQ(platform::text::to_upper("\xEF\xAC\x83"), "FFI");  // the ligature ﬃ
  EXPECT_EQ(platform::text::to_upper("\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE"),
            "\xD0\x92\xD0\x98\xD0\x94\xD0\x95\xD0\x9E");
}

}  // namespace
