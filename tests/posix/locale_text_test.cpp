/*
 * Checks that locale_text_to_utf8 reads bytes in the encoding of whatever locale the process is
 * in, with ProcessLocale switching the locale before each conversion, and that bytes the locale
 * cannot read are replaced rather than passed on.
 */
#include "platform/locale_text.h"

#include "process_locale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::posix::locale_text_to_utf8;

std::string repeated(std::string_view text, int times) {
  std::string whole;
  for (int i = 0; i < times; ++i) whole += text;
  return whole;
}

TEST(LocaleTextToUtf8, ReadsTheLocalesEncodingAndReplacesWhatItCannotRead) {
  const struct {
    const char* locale;
    std::string text;
    std::string expected;
  } cases[] = {
      {"C", "No such file", "No such file"},
      {"C", "caf\xE9!", "caf\xEF\xBF\xBD!"},
      {"ru_RU.KOI8-R", "\xE6\xC1\xCA\xCC", "Файл"},
      // Longer in UTF-8 than the conversion's chunk.
      {"ru_RU.KOI8-R", repeated("\xD1", 300), repeated("я", 300)},
  };
  // Each case gets its own ProcessLocale, which is put back to "C" at the end of the iteration. A
  // missing locale throws instead of quietly converting in the wrong encoding.
  for (const auto& c : cases) {
    kb_test::ProcessLocale in(c.locale);
    EXPECT_EQ(locale_text_to_utf8(c.text), c.expected) << c.locale << ": " << c.text;
  }
}

}  // namespace
