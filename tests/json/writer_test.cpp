#include "platform/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using platform::json::Writer;

TEST(AppendNumber, WritesShortestDigitsInOurLayout) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {212.0, "212.0"},
      {3600.5, "3600.5"},
      {3600.25, "3600.25"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {45.3, "45.3"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.000001, "1e-6"},
      {1000000000000000.0, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e+16"},
      {1.5e-7, "1.5e-7"},
      {1.2345678901234568e+20, "1.2345678901234568e+20"},
      {5e-324, "5e-324"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {1500000.0, "1500000.0"},
  };
  for (const auto& c : cases) {
    std::string text;
    platform::json::append_number(text, c.value);
    EXPECT_EQ(text, c.text);
  }
}

TEST(Writer, WritesCompactJsonWithCommasBetweenEntries) {
  Writer writer;
  writer.begin_array();
  writer.number(1);
  writer.begin_object();
  writer.key("a");
  writer.null();
  writer.key("b");
  writer.begin_array();
  writer.end_array();
  writer.end_object();
  writer.number(std::numeric_limits<double>::infinity());
  writer.number(std::nan(""));
  writer.number_or_null(std::nullopt);
  writer.unsigned_integer(18446744073709551615u);
  writer.unsigned_or_null(0);
  writer.string_or_null(std::nullopt);
  writer.string_or_null("");
  writer.end_array();
  EXPECT_EQ(writer.take(), R"([1.0,{"a":null,"b":[]},null,null,null,18446744073709551615,0,null,""])");
  EXPECT_EQ(writer.take(), "");
}

TEST(Writer, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  Writer writer;
  writer.string(std::string_view("\"\\\b\t\n\f\r\x01\x1b\x1f\0/\x7f \xC2\xB7\xD0\x9C", 18));
  EXPECT_EQ(writer.take(), "\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001b\\u001f\\u0000/\x7f \xC2\xB7\xD0\x9C\"");
  writer.begin_object();
  writer.key("k\"\n");
  writer.string("v");
  writer.end_object();
  EXPECT_EQ(writer.take(), R"({"k\"\n":"v"})");
}

}  // namespace
