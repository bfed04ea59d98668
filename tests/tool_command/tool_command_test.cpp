/*
 * A table test of stderr_error_text. Where a line begins exactly with "ERROR: ", the text after it
 * on the last such line is the answer. Otherwise the answer is the whole text with Unicode white
 * space trimmed at both ends, and a fixed message in Russian when nothing is left. The cases cover
 * the upper case and the single space that the prefix needs, CRLF line ends, reasons that are
 * empty or untrimmed, and indented lines that do not count.
 */
#include "ytdlp/tool_command.h"

#include <gtest/gtest.h>

namespace {

using kestrel_bay::ytdlp::stderr_error_text;

TEST(StderrErrorText, TakesTheLastErrorLineElseTheWholeText) {
  const struct {
    std::string_view name;
    std::string_view stderr_text;
    std::string_view expected;
  } cases[] = {
      {"one error line", "ERROR: Video unavailable\n", "Video unavailable"},
      {"the last of several, warnings around them",
       "WARNING: slow\nERROR: first\nnoise\nERROR: [youtube] abc: Private video\nWARNING: later\n",
       "[youtube] abc: Private video"},
      {"lower case does not count", "error: nope\nsomething", "error: nope\nsomething"},
      {"without the space it does not count", "ERROR:tight\nERROR: real\nERROR:again", "real"},
      {"leading spaces in the middle do not count", "ERROR: kept\n  ERROR: indented", "kept"},
      {"leading white space of the text is trimmed", " \t\nERROR: first line", "first line"},
      {"an empty reason before further lines", "ERROR: \nmore text", ""},
      {"an empty reason as the last line loses its space", "warning\nERROR: ", "warning\nERROR:"},
      {"carriage return and line feed", "ERROR: windows\r\nWARNING: x\r\n", "windows"},
      {"a carriage return inside a line stays", "ERROR: a\rb\n", "a\rb"},
      {"the reason is not trimmed further", "ERROR:   spaced  \nx", "  spaced  "},
      {"no error line gives the trimmed text", "\n  WARNING: one\r\nplain two \n\n", "WARNING: one\r\nplain two"},
      {"Unicode white space is trimmed",
       "\xC2\xA0"
       "ERROR: Ошибка\xE2\x80\x83",
       "Ошибка"},
      {"empty", "", "yt-dlp завершился с ошибкой."},
      {"white space alone", " \r\n\t\xE3\x80\x80", "yt-dlp завершился с ошибкой."},
  };
  // The case's name is printed with a failure, so a failing row can be told from the others.
  for (const auto& c : cases) EXPECT_EQ(stderr_error_text(c.stderr_text), c.expected) << c.name;
}

}  // namespace
