/*
 * Tests read_info on answer texts. The expected errors pin the exact message, including line and
 * column. The object form and the positional array form are both tested, and can be mixed within
 * one answer. Number tests cover integer range limits and exact double rounding, and the last test
 * covers unknown values nested to any depth.
 */
#include "ytdlp/answer_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kestrel_bay::ytdlp::read_info;

// An answer with one format entry that has the two required fields and then `rest`.
std::string with_format(const std::string& rest) {
  // The prefix before `rest` is 53 characters, so `rest` starts at column 54. That is why
  // "height":-1 is reported at column 64, where the -1 ends.
  return R"({"title":"x","formats":[{"format_id":"1","ext":"mp4",)" + rest + "}]}";
}

struct FaultCase {
  std::string output;
  std::string error;
};

TEST(ReadInfo, RefusesWithTheReadersTextAndPosition) {
  const FaultCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {" \t\r\n  ", "EOF while parsing a value at line 2 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // no byte-order mark
      {"null", "invalid type: null, expected struct Info at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct Info at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct Info at line 1 column 1"},
      {"{}", "missing field `title` at line 1 column 1"},
      {"{\n  \"Title\": \"x\"\n}", "missing field `title` at line 3 column 0"},
      {"[]", "invalid length 0, expected struct Info with 4 elements at line 1 column 1"},
      {R"(["x"])", "invalid length 1, expected struct Info with 4 elements at line 1 column 4"},
      {R"(["x",null ])", "invalid length 2, expected struct Info with 4 elements at line 1 column 10"},
      {R"(["x",null,null,[],1])", "trailing characters at line 1 column 19"},
      {R"(["x",null,null,[], ])", "trailing comma at line 1 column 20"},
      {R"({"title":"x"}x)", "trailing characters at line 1 column 14"},
      {R"({"title":"x"} {})", "trailing characters at line 1 column 15"},
      {R"({"title":"x","formats":null})", "invalid type: null, expected a sequence at line 1 column 27"},
      {R"({"title":"x","formats":{}})", "invalid type: map, expected a sequence at line 1 column 23"},
      {R"({"title":null})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"title":["x"]})", "invalid type: sequence, expected a string at line 1 column 9"},
      {R"({"title":"x","thumbnail":7})", "invalid type: integer `7`, expected a string at line 1 column 26"},
      {R"({"title":"x","duration":"212"})", "invalid type: string \"212\", expected f64 at line 1 column 29"},
      {R"({"title":"x","duration":true})", "invalid type: boolean `true`, expected f64 at line 1 column 28"},
      {R"({"title":"a","title":"b"})", "duplicate field `title` at line 1 column 20"},
      {R"({"thumbnail":null,"thumbnail":"t","title":"a"})", "duplicate field `thumbnail` at line 1 column 29"},
      {R"({"title":"a","title")", "duplicate field `title` at line 1 column 20"},  // before its value
      {R"({"title":"x","formats":[{"format_id":"1"}]})", "missing field `ext` at line 1 column 40"},
      {R"({"title":"x","formats":[{}]})", "missing field `format_id` at line 1 column 25"},
      {R"({"title":"x","formats":[{"ext":"mp4","ext":"webm"}]})", "duplicate field `ext` at line 1 column 42"},
      {R"({"title":"x","formats":[5]})", "invalid type: integer `5`, expected struct Stream at line 1 column 25"},
      {R"({"title":"x","formats":[{"format_id":1}]})",
       "invalid type: integer `1`, expected a string at line 1 column 38"},
      // A fault inside a value comes before the check for missing fields.
      {R"({"formats":[{"height":-1}]})", "invalid value: integer `-1`, expected u32 at line 1 column 24"},
      {with_format(R"("height":"720")"), "invalid type: string \"720\", expected u32 at line 1 column 67"},
      {with_format(R"("height":-1)"), "invalid value: integer `-1`, expected u32 at line 1 column 64"},
      {with_format(R"("height":4294967296)"), "invalid value: integer `4294967296`, expected u32 at line 1 column 72"},
      {with_format(R"("height":720.0)"), "invalid type: floating point `720.0`, expected u32 at line 1 column 67"},
      {with_format(R"("height":7.2e2)"), "invalid type: floating point `720.0`, expected u32 at line 1 column 67"},
      {with_format(R"("height":true)"), "invalid type: boolean `true`, expected u32 at line 1 column 66"},
      {with_format(R"("filesize":1.5e6)"),
       "invalid type: floating point `1500000.0`, expected u64 at line 1 column 69"},
      {with_format(R"("filesize":-1)"), "invalid value: integer `-1`, expected u64 at line 1 column 66"},
      {with_format(R"("filesize":-0)"), "invalid type: floating point `-0.0`, expected u64 at line 1 column 66"},
      {with_format(R"("filesize":18446744073709551616)"),
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 84"},
      {with_format(R"("filesize":-9223372036854775808)"),
       "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 84"},
      {with_format(R"("filesize":-9223372036854775809)"),
       "invalid type: floating point `-9.223372036854776e+18`, expected u64 at line 1 column 84"},
      {with_format(R"("filesize_approx":[1])"), "invalid type: sequence, expected u64 at line 1 column 71"},
      {with_format(R"("fps":1e400)"), "number out of range at line 1 column 64"},
      {with_format(R"("fps":-1e400)"), "number out of range at line 1 column 65"},
      {with_format(R"("acodec":"\ud800")"), "unexpected end of hex escape at line 1 column 70"},
      {R"({"title":"x","formats":[["1","mp4",null,null,null,null,null,null,null,null]]})",
       "invalid length 10, expected struct Stream with 11 elements at line 1 column 74"},
      {R"({"title":"x","formats":[["1","mp4",null,null,null,null,null,null,null,null,null,null]]})",
       "trailing characters at line 1 column 81"},
      {R"({"title":"x","formats":[["1","mp4",null,null,null,null,null,null,null,null,null,]]})",
       "trailing comma at line 1 column 81"},
      // NaN and Infinity are no JSON, also where the value would be skipped.
      {R"({"title":"x","x":NaN})", "expected value at line 1 column 18"},
      {R"({"title":"x","duration":Infinity})", "expected value at line 1 column 25"},
      {R"({"title":"x","x":[{"y":-Infinity}]})", "invalid number at line 1 column 25"},
      // Keys are read, so they must be valid UTF-8; skipped values are only scanned.
      {"{\"title\":\"x\",\"\xFF\":1}", "invalid unicode code point at line 1 column 16"},
      {"{\"title\":\"\xC3\"}", "invalid unicode code point at line 1 column 12"},
  };
  // ASSERT_FALSE stops at the first case that unexpectedly parses, which keeps error() from being
  // read on a success.
  for (const auto& c : cases) {
    const auto info = read_info(c.output);
    ASSERT_FALSE(info.has_value()) << c.output;
    EXPECT_EQ(info.error(), c.error) << c.output;
  }
}

TEST(ReadInfo, ReadsTheObjectForm) {
  const auto info = read_info(R"({"id":"abc","title":"Demo \"1\"\n","thumbnail":"https://i/x.jpg","duration":212,
    "formats":[{"format_id":"18","ext":"mp4","protocol":"https","vcodec":"avc1","acodec":"mp4a",
                "height":360,"fps":30,"abr":96.5,"tbr":500.25,"filesize":18446744073709551615,
                "filesize_approx":0,"http_headers":{"User-Agent":"x"},"fragments":[{"url":"u"}]},
               {"ext":"m4a","format_id":"140-drc","vcodec":null,"height":null,"filesize":null}],
    "subtitles":{"en":[{"ext":"vtt","url":"\ud800"}]}}  )"
                              "\n");
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->title, "Demo \"1\"\n");
  EXPECT_EQ(info->thumbnail, "https://i/x.jpg");
  EXPECT_EQ(info->duration, 212.0);
  ASSERT_EQ(info->formats.size(), 2u);
  const auto& video = info->formats[0];
  EXPECT_EQ(video.format_id, "18");
  EXPECT_EQ(video.ext, "mp4");
  EXPECT_EQ(video.protocol, "https");
  EXPECT_EQ(video.vcodec, "avc1");
  EXPECT_EQ(video.acodec, "mp4a");
  EXPECT_EQ(video.height, 360u);
  EXPECT_EQ(video.fps, 30.0);
  EXPECT_EQ(video.abr, 96.5);
  EXPECT_EQ(video.tbr, 500.25);
  EXPECT_EQ(video.filesize, 18446744073709551615u);
  EXPECT_EQ(video.filesize_approx, 0u);
  const auto& audio = info->formats[1];
  EXPECT_EQ(audio.format_id, "140-drc");
  EXPECT_EQ(audio.ext, "m4a");
  EXPECT_EQ(audio.protocol, std::nullopt);
  EXPECT_EQ(audio.vcodec, std::nullopt);
  EXPECT_EQ(audio.height, std::nullopt);
  EXPECT_EQ(audio.filesize, std::nullopt);
}

TEST(ReadInfo, ReadsTheArrayFormAndMixedForms) {
  // The positions shown are format_id at 0, acodec at 4, abr at 7 and filesize_approx at 10. An
  // object stream can sit beside an array stream, and 4294967295 still fits a u32 height.
  const auto info = read_info(
      R"(["T","",60,[["1","webm",null,null,"opus",null,null,128,null,null,123],{"format_id":"2","ext":"mp4","height":4294967295}]])");
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->title, "T");
  EXPECT_EQ(info->thumbnail, "");
  EXPECT_EQ(info->duration, 60.0);
  ASSERT_EQ(info->formats.size(), 2u);
  EXPECT_EQ(info->formats[0].format_id, "1");
  EXPECT_EQ(info->formats[0].acodec, "opus");
  EXPECT_EQ(info->formats[0].abr, 128.0);
  EXPECT_EQ(info->formats[0].filesize_approx, 123u);
  EXPECT_EQ(info->formats[1].height, 4294967295u);
}

TEST(ReadInfo, OptionalFieldsMayBeAbsent) {
  // Arrays may stop after three elements. Keys differing only in case count as unknown, and
  // duplicates of unknown keys are accepted.
  for (const char* output : {R"({"title":"x"})", R"(["x",null,null])", "\n {\"title\":\"x\"} \r\n\t\n",
                             R"({"Title":"y","title":"x","Formats":5,"x":1,"x":2})"}) {
    const auto info = read_info(output);
    ASSERT_TRUE(info.has_value()) << output << ": " << info.error();
    EXPECT_EQ(info->title, "x");
    EXPECT_EQ(info->thumbnail, std::nullopt);
    EXPECT_EQ(info->duration, std::nullopt);
    EXPECT_TRUE(info->formats.empty());
  }
}

TEST(ReadInfo, ReadsNumbersAsDoublesOrExactIntegers) {
  const auto info = read_info(with_format(R"("fps":60,"abr":1e-400,"tbr":-0.5e1)"));
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->formats[0].fps, 60.0);
  // 1e-400 becomes zero, while the 1e400 case above fails as out of range.
  EXPECT_EQ(info->formats[0].abr, 0.0);  // too small for a double: zero, no fault
  EXPECT_EQ(info->formats[0].tbr, -5.0);
  // The digits parse to exactly the nearest double of 0.1.
  const auto rounded = read_info(R"({"title":"x","duration":0.1000000000000000055511151231257827})");
  ASSERT_TRUE(rounded.has_value()) << rounded.error();
  EXPECT_EQ(rounded->duration, 0.1);
}

TEST(ReadInfo, SkipsUnknownValuesOfAnyDepth) {
  // 100000 arrays and 1000 objects are nested around a number inside an unknown value, and parsing
  // must still succeed.
  std::string deep = std::string(100000, '[');
  for (int i = 0; i < 1000; ++i) deep += R"({"a":[)";
  deep += "-0.5e-7";
  for (int i = 0; i < 1000; ++i) deep += "]}";
  deep += std::string(100000, ']');
  const auto info = read_info(R"({"x":)" + deep + R"(,"title":"t"})");
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->title, "t");

  const auto unclosed = read_info(R"({"title":"t","x":)" + std::string(300, '['));
  ASSERT_FALSE(unclosed.has_value());
  // The column is 17 for the prefix plus 300 for the brackets: the end of input is reached at
  // column 317.
  EXPECT_EQ(unclosed.error(), "EOF while parsing a list at line 1 column 317");
}

}  // namespace
