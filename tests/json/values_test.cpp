#include "platform/json_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::json;

std::string shown(const std::string& text) { return "\"" + text + "\""; }
std::string shown(const std::optional<std::uint64_t>& size) { return size ? std::to_string(*size) : "none"; }

// What a command bridge makes of one named argument of an object payload: the value shown,
// "absent", or the reason it was refused.
template <class Read>
std::string argument(std::string_view payload, std::string_view key, Read read) {
  Reader reader(payload);
  const auto found = find_member(reader, key);
  if (!found) return "malformed: " + reader.message(found.error());
  if (!*found) return "absent";
  const auto value = read(reader);
  return value ? shown(*value) : value.error().description;
}

const auto size = [](Reader& r) { return read_optional(r, read_u64); };
const auto text = [](Reader& r) { return read_string(r); };
const auto path = [](Reader& r) { return read_string(r, "path string"); };

TEST(FindMember, FindsOnlyTheTopLevelKey) {
  EXPECT_EQ(argument(R"({"a":{"url":1},"URL":2, "url" : "x"})", "url", text), "\"x\"");
  EXPECT_EQ(argument(R"({"a":1})", "url", text), "absent");
  EXPECT_EQ(argument(R"({})", "url", text), "absent");
  EXPECT_EQ(argument(R"(["url","x"])", "url", text), "absent");
  EXPECT_EQ(argument(R"("url")", "url", text), "absent");
  EXPECT_EQ(argument(R"({"a":[1,],"url":"x"})", "url", text), "malformed: trailing comma at line 1 column 9");
}

TEST(TypedValues, ReadWhatTheyTakeAndNameWhatTheyRefuse) {
  struct Case {
    std::string_view payload;
    std::string_view outcome;
  };
  const Case cases[] = {
      {R"({"size":0})", "0"},
      {R"({"size":18446744073709551615})", "18446744073709551615"},
      {R"({"size":null})", "none"},
      {R"({"other":1})", "absent"},
      {R"({"size":5.0})", "invalid type: floating point `5.0`, expected u64"},
      {R"({"size":5e0})", "invalid type: floating point `5.0`, expected u64"},
      {R"({"size":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"size":18446744073709551616})", "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {R"({"size":"5"})", "invalid type: string \"5\", expected u64"},
      {R"({"size":"a\"b\\c\nd\u0001"})", "invalid type: string \"a\\\"b\\\\c\\nd\\u{1}\", expected u64"},
      {R"({"size":true})", "invalid type: boolean `true`, expected u64"},
      {R"({"size":[5]})", "invalid type: sequence, expected u64"},
      {R"({"size":{}})", "invalid type: map, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(argument(c.payload, "size", size), c.outcome) << c.payload;

  EXPECT_EQ(argument(R"({"outputDir":"/tmp/x"})", "outputDir", path), "\"/tmp/x\"");
  EXPECT_EQ(argument(R"({"outputDir":7})", "outputDir", path), "invalid type: integer `7`, expected path string");
  EXPECT_EQ(argument(R"({"url":null})", "url", text), "invalid type: null, expected a string");
}

TEST(TypedValues, ReadSmallerAndFloatingTypes) {
  Reader too_large("4294967296");
  EXPECT_EQ(read_u32(too_large).error().description, "invalid value: integer `4294967296`, expected u32");
  Reader largest("4294967295");
  EXPECT_EQ(read_u32(largest), 4294967295u);
  Reader integer("-7");
  EXPECT_EQ(read_f64(integer), -7.0);
  Reader word("\"x\"");
  EXPECT_EQ(read_f64(word).error().description, "invalid type: string \"x\", expected f64");
}

}  // namespace
