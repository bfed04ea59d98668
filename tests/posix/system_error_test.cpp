#include "platform/system_error.h"

#include "platform/text.h"
#include "process_locale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using platform::posix::system_error_text;

TEST(SystemErrorText, IsTheDescriptionAndTheNumber) {
  EXPECT_EQ(system_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(13), "Permission denied (os error 13)");
}

std::string text_in_locale(const char* locale, int error_number) {
  kb_test::ProcessLocale in(locale);
  return system_error_text(error_number);
}

// The system describes errors in the locale's language and encoding; the text is UTF-8 all the same.
TEST(SystemErrorText, IsTheSameUtf8TextInEveryEncodingOfTheLocale) {
  const struct {
    int error_number;
    std::string_view in_russian;
  } cases[] = {
      {EEXIST, "Файл существует (os error 17)"},
      {ENOENT, "Нет такого файла или каталога (os error 2)"},
      // Formed by the C library around the number rather than taken whole from its catalogue.
      {9999, "Неизвестная ошибка 9999 (os error 9999)"},
  };
  for (const auto& c : cases) {
    const std::string in_utf8 = text_in_locale("ru_RU.UTF-8", c.error_number);
    const std::string in_koi8 = text_in_locale("ru_RU.KOI8-R", c.error_number);
    EXPECT_EQ(in_utf8, c.in_russian);
    EXPECT_TRUE(platform::text::is_valid_utf8(in_koi8)) << c.error_number;
    EXPECT_EQ(in_koi8, in_utf8);
  }
}

}  // namespace
