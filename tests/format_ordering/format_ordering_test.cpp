/*
 * Checks the format ordering helpers on lists of Stream pointers. high_frame_rate and video_label
 * describe one format, sort_video_formats and sort_audio_formats order a list stably,
 * dedup_video_formats shrinks neighbours that share a label, and first_per_container keeps one
 * entry per container. Lists are built by refs over each case's answer and read back as format_id
 * sequences. Sorting and then deduplicating keeps the best format of each quality.
 */
#include "ytdlp/format_ordering.h"

#include "support/stream_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kb_test::entry;
using kb_test::refs;
using kestrel_bay::ytdlp::FormatList;
using kestrel_bay::ytdlp::Stream;
namespace ytdlp = kestrel_bay::ytdlp;

// Each record names itself by its format_id, so a list reads back as the order of its ids.
using Ids = std::vector<std::string>;

// Reads a list back as its ids in order, so each expectation can be written as a list of strings.
Ids ids(const FormatList& list) {
  Ids result;
  for (const Stream* format : list) result.push_back(format->format_id);
  return result;
}

using Operation = void (*)(FormatList&);

struct ListCase {
  const char* what;
  std::vector<Stream> answer;
  Ids expected;
};

// Each case gets a fresh pointer list into its own answer, runs the operation in place and names
// the case on a mismatch.
void expect_list_cases(Operation operation, const std::vector<ListCase>& cases) {
  for (const auto& c : cases) {
    auto list = refs(c.answer);
    operation(list);
    EXPECT_EQ(ids(list), c.expected) << c.what;
  }
}

// Quiet NaN, used as an fps that has no high rate and, with either sign, as a bit rate at the ends
// of the total order.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A rate is high only when strictly above 30. It is then rounded half away from zero and clamped
// to the largest uint32, so 4294967295.5, 1e12 and infinity all give 4294967295, while NaN of
// either sign gives nothing.
TEST(HighFrameRate, RoundsHalvesAwayAndSaturates) {
  struct Case {
    std::optional<double> fps;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {25.0, std::nullopt},
      {29.97, std::nullopt},
      {30.0, std::nullopt},  // the threshold itself is not high
      {30.4, 30},
      {30.5, 31},
      {59.94, 60},
      {60.0, 60},
      {4294967294.5, 4294967295u},
      {4294967295.5, 4294967295u},
      {1e12, 4294967295u},
      {std::numeric_limits<double>::infinity(), 4294967295u},
      {not_a_number, std::nullopt},
      {-not_a_number, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ytdlp::high_frame_rate(Stream{.fps = c.fps}), c.expected) << "fps " << c.fps.value_or(-1.0);
  }
}

// A label is the height, p, the high rate if there is one, a middle dot and the upper-cased
// container. A missing height prints ?, and upper-casing turns ß into SS.
TEST(VideoLabel, NamesHeightHighRateAndUpperCasedContainer) {
  struct Case {
    Stream format;
    std::string expected;
  };
  const Case cases[] = {
      {{.ext = "mp4", .height = 1080, .fps = 60}, "1080p60 · MP4"},
      {{.ext = "webm", .height = 720, .fps = 30}, "720p · WEBM"},
      {{.ext = "mp4", .height = 1080, .fps = 30.4}, "1080p30 · MP4"},
      {{.ext = "mp4", .height = 1080, .fps = 59.94}, "1080p60 · MP4"},
      {{.ext = "mp4"}, "?p · MP4"},
      {{.ext = "mp4", .height = 0}, "0p · MP4"},
      {{.ext = "mp4", .height = 4294967295u, .fps = 1e12}, "4294967295p4294967295 · MP4"},
      {{.ext = "", .height = 720}, "720p · "},
      {{.ext = "straße", .height = 480}, "480p · STRASSE"},
  };
  for (const auto& c : cases) EXPECT_EQ(ytdlp::video_label(c.format), c.expected);
}

// Only height, rounded high rate and upper-cased container count. 59.94 and 60.2 both round to 60,
// so codec, bit rate and case are ignored, while 30.0 has no high rate and so differs.
TEST(VideoLabel, SameLabelIgnoresWhatTheLabelDoesNotShow) {
  const Stream a{.ext = "mp4", .vcodec = "avc1", .height = 1080, .fps = 59.94, .tbr = 100};
  const Stream b{.ext = "MP4", .vcodec = "vp9", .height = 1080, .fps = 60.2, .tbr = 900};
  const Stream c{.ext = "mp4", .height = 1080, .fps = 30.0};
  EXPECT_TRUE(ytdlp::same_video_label(a, b));
  EXPECT_FALSE(ytdlp::same_video_label(a, c));
}

// Keys in order are height, high rate, container bytes, an avc1 codec, then bit rate, with ties
// kept in input order. Rates up to 30 count as none, so in the second case avc goes before 25 and
// 30 on codec alone.
TEST(SortVideoFormats, OrdersByHeightRateContainerCodecAndBitRate) {
  // A NaN with its sign bit set sorts below every number in total order, so it comes last when bit
  // rates go from high to low.
  const double negative_nan = std::copysign(not_a_number, -1.0);
  expect_list_cases(
      ytdlp::sort_video_formats,
      {
          {"larger height first, absent last",
           {entry("720", "mp4", {.height = 720}), entry("none", "mp4"), entry("1080", "mp4", {.height = 1080})},
           {"1080", "720", "none"}},
          {"high rates by value; rates up to 30 are equal, so avc1 decides among them",
           {entry("25", "mp4", {.vcodec = "vp9", .height = 720, .fps = 25}),
            entry("30", "mp4", {.vcodec = "vp9", .height = 720, .fps = 30.0}),
            entry("avc", "mp4", {.vcodec = "avc1.4d401f", .height = 720}),
            entry("50", "mp4", {.vcodec = "vp9", .height = 720, .fps = 50}),
            entry("60", "mp4", {.vcodec = "vp9", .height = 720, .fps = 60})},
           {"60", "50", "avc", "25", "30"}},
          {"30.4 is high and goes before 30.0",
           {entry("30.0", "mp4", {.height = 1080, .fps = 30.0}), entry("30.4", "mp4", {.height = 1080, .fps = 30.4})},
           {"30.4", "30.0"}},
          {"59.94 and 60 round alike, so the codec decides",
           {entry("60", "mp4", {.vcodec = "vp9", .height = 1080, .fps = 60}),
            entry("59.94", "mp4", {.vcodec = "avc1", .height = 1080, .fps = 59.94})},
           {"59.94", "60"}},
          {"height outranks frame rate, frame rate outranks container",
           {entry("720p60", "mkv", {.height = 720, .fps = 60}), entry("1080webm", "webm", {.height = 1080}),
            entry("1080p60webm", "webm", {.height = 1080, .fps = 60}), entry("1080mkv", "mkv", {.height = 1080})},
           {"1080p60webm", "1080mkv", "1080webm", "720p60"}},
          {"containers by unsigned bytes, a prefix first",
           {entry("webm", "webm"), entry("mp4", "mp4"), entry("mkv", "mkv"), entry("mp", "mp"), entry("MP4", "MP4"),
            entry("high", "\xC3\xA9")},
           {"MP4", "mkv", "mp", "mp4", "webm", "high"}},
          {"avc1 needs all four lower-case bytes at the start",
           {entry("avc", "mp4", {.vcodec = "avc"}), entry("AVC1", "mp4", {.vcodec = "AVC1.64001F"}),
            entry("none", "mp4"), entry("x-avc1", "mp4", {.vcodec = "x-avc1"}),
            entry("avc1", "mp4", {.vcodec = "avc1"})},
           {"avc1", "avc", "AVC1", "none", "x-avc1"}},
          {"codec outranks bit rate",
           {entry("vp9", "mp4", {.vcodec = "vp9", .tbr = 5000}),
            entry("avc1", "mp4", {.vcodec = "avc1.64001F", .tbr = 1})},
           {"avc1", "vp9"}},
          {"bit rate: absent equals 0, -0.0 ranks below both, positive first",
           {entry("zero", "mp4", {.tbr = 0.0}), entry("absent", "mp4"), entry("minus zero", "mp4", {.tbr = -0.0}),
            entry("positive", "mp4", {.tbr = 5}), entry("absent 2", "mp4")},
           {"positive", "zero", "absent", "absent 2", "minus zero"}},
          {"bit rate in total order: NaNs at the ends",
           {entry("-nan", "mp4", {.tbr = negative_nan}), entry("-1", "mp4", {.tbr = -1}),
            entry("nan", "mp4", {.tbr = not_a_number}),
            entry("inf", "mp4", {.tbr = std::numeric_limits<double>::infinity()})},
           {"nan", "inf", "-1", "-nan"}},
          {"all equal keeps the answer's order",
           {entry("c", "mp4", {.height = 720, .fps = 24}), entry("a", "mp4", {.height = 720}),
            entry("b", "mp4", {.height = 720, .fps = 30})},
           {"c", "a", "b"}},
          {"empty list", {}, {}},
          {"one entry", {entry("only", "mp4")}, {"only"}},
      });
}

// Only abr counts, from high to low, with absent read as 0 and -0.0 below that. So in the second
// case the entry with abr 0 ties with the two that have none, and all three keep input order.
TEST(SortAudioFormats, OrdersByAudioBitRateOnly) {
  expect_list_cases(ytdlp::sort_audio_formats,
                    {
                        {"larger abr first, absent as 0, ties keep the answer's order",
                         {entry("128a", "m4a", {.abr = 128}), entry("absent", "m4a"), entry("48", "m4a", {.abr = 48}),
                          entry("128b", "m4a", {.abr = 128})},
                         {"128a", "128b", "48", "absent"}},
                        {"neither tbr nor container breaks a tie",
                         {entry("low tbr", "webm", {.tbr = 50}), entry("high tbr", "m4a", {.tbr = 200}),
                          entry("zero", "aac", {.abr = 0})},
                         {"low tbr", "high tbr", "zero"}},
                        {"-0.0 ranks below absent",
                         {entry("minus zero", "m4a", {.abr = -0.0}), entry("absent", "m4a")},
                         {"absent", "minus zero"}},
                        {"empty list", {}, {}},
                    });
}

TEST(DedupVideoFormats, KeepsFirstOfEachRunOfOneLabel) {
  expect_list_cases(
      ytdlp::dedup_video_formats,
      {
          {"neighbours with one label shrink to the first",
           {entry("a", "mp4", {.height = 1080, .fps = 60}), entry("b", "mp4", {.height = 1080, .fps = 59.94}),
            entry("c", "mp4", {.height = 1080, .fps = 30.4}), entry("d", "mp4", {.height = 1080, .fps = 30.0}),
            entry("e", "mp4", {.height = 1080, .fps = 25})},
           {"a", "c", "d"}},
          {"same label apart is not merged",
           {entry("a", "mp4", {.height = 720}), entry("b", "webm", {.height = 720}),
            entry("c", "MP4", {.height = 720})},
           {"a", "b", "c"}},
          {"containers that upper-case alike merge as neighbours",
           {entry("a", "MP4", {.height = 720}), entry("b", "mp4", {.height = 720})},
           {"a"}},
          {"empty list", {}, {}},
          {"one entry", {entry("only", "mp4")}, {"only"}},
      });
}

// After sorting, avc fast leads the 1080p60 MP4 run because avc1 beats vp9 and 4000 beats 3000 on
// bit rate. webm stays as its own container, and of the two equal 720p entries only the first is
// kept.
TEST(DedupVideoFormats, AfterSortingKeepsTheBestOfEachQuality) {
  const std::vector<Stream> answer = {
      entry("vp9 fast", "mp4", {.vcodec = "vp9", .height = 1080, .fps = 60, .tbr = 9000}),
      entry("avc slow", "mp4", {.vcodec = "avc1.640028", .height = 1080, .fps = 59.94, .tbr = 3000}),
      entry("avc fast", "mp4", {.vcodec = "avc1.640028", .height = 1080, .fps = 60, .tbr = 4000}),
      entry("webm", "webm", {.vcodec = "vp9", .height = 1080, .fps = 60}),
      entry("p30.4", "mp4", {.height = 1080, .fps = 30.4}),
      entry("p30", "mp4", {.height = 1080, .fps = 30.0}),
      entry("equal 1", "mp4", {.height = 720}),
      entry("equal 2", "mp4", {.height = 720}),
  };
  auto list = refs(answer);
  ytdlp::sort_video_formats(list);
  ytdlp::dedup_video_formats(list);
  EXPECT_EQ(ids(list), (Ids{"avc fast", "webm", "p30.4", "p30", "equal 1"}));
}

// Unlike dedup, this keeps the first of each exact container byte string anywhere in the list.
// Case differences count, and an empty container is treated like any other.
TEST(FirstPerContainer, KeepsFirstEntryOfEachExactContainer) {
  expect_list_cases(ytdlp::first_per_container,
                    {
                        {"one per container, in list order",
                         {entry("webm 160", "webm", {.abr = 160}), entry("m4a 129", "m4a", {.abr = 129}),
                          entry("webm 70", "webm", {.abr = 70}), entry("m4a 49", "m4a", {.abr = 49})},
                         {"webm 160", "m4a 129"}},
                        {"containers differ by bytes, not by case",
                         {entry("m4a", "m4a"), entry("M4A", "M4A"), entry("m4a again", "m4a"), entry("empty", ""),
                          entry("empty again", "")},
                         {"m4a", "M4A", "empty"}},
                        {"empty list", {}, {}},
                        {"one entry", {entry("only", "m4a")}, {"only"}},
                    });
}

}  // namespace
