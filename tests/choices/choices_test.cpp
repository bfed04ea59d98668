/*
 * Checks how format rows become the labels, format strings and sizes offered for download: audio
 * labels built from bitrates, a single or paired choice with its total size, the list of video
 * choices with their sound partners, and which rows count as having sound. Each test builds rows
 * with entry, passes them or their refs to the function under test and compares every field of the
 * result. The expected labels carry the user-facing Russian words for audio, megabytes and
 * gigabytes as the functions produce them.
 */
#include "ytdlp/choices.h"

#include "support/stream_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using kb_test::entry;
using kb_test::refs;
using kestrel_bay::ytdlp::Choice;
using kestrel_bay::ytdlp::Stream;
namespace ytdlp = kestrel_bay::ytdlp;

using Size = std::optional<std::uint64_t>;

// Compares all three fields separately, so a failing case shows whether the label, the format
// string or the size is off.
void expect_choice(const Choice& actual, const std::string& label, const std::string& format, Size size) {
  EXPECT_EQ(actual.label, label);
  EXPECT_EQ(actual.format, format);
  EXPECT_EQ(actual.size, size);
}

TEST(AudioLabel, ShowsRateRoundedToEvenOrNoRate) {
  struct Case {
    Stream format;
    std::string expected;
  };
  // abr is used whenever it is present, even at zero, and tbr only without it. Ties round to even:
  // 128.5 gives 128 and 129.5 gives 130. Without any rate, a codec alone adds nothing and the
  // label falls back to the word for audio plus the upper-cased extension, which may be empty.
  const Case cases[] = {
      {entry("1", "m4a", {.abr = 129.478}), "129 kbps · M4A"},
      {entry("1", "webm", {.tbr = 160.2}), "160 kbps · WEBM"},
      {entry("1", "m4a", {.abr = 128.5}), "128 kbps · M4A"},
      {entry("1", "m4a", {.abr = 129.5}), "130 kbps · M4A"},
      {entry("1", "m4a", {.abr = 48, .tbr = 300}), "48 kbps · M4A"},  // abr wins over tbr
      {entry("1", "m4a", {.abr = 0, .tbr = 300}), "0 kbps · M4A"},
      {entry("1", "m4a", {.abr = -0.4}), "-0 kbps · M4A"},  // the sign stays
      {entry("1", "m4a"), "Аудио · M4A"},
      {entry("1", "opus", {.acodec = "opus"}), "Аудио · OPUS"},
      {entry("1", ""), "Аудио · "},
  };
  for (const auto& c : cases) EXPECT_EQ(ytdlp::audio_label(c.format), c.expected);
}

TEST(AudioLabel, WritesTheLargestRateInPlainDigits) {
  // The largest double must come out as its full integer digits, not in exponent notation.
  const auto label = ytdlp::audio_label(entry("1", "m4a", {.abr = std::numeric_limits<double>::max()}));
  // The double's exact value, all 309 digits.
  EXPECT_EQ(label,
            "179769313486231570814527423731704356798070567525844996598917476803157260780028"
            "538760589558632766878171540458953514382464234321326889464182768467546703537516"
            "986049910576551282076245490090389328944075868508455133942304583236903222948165"
            "808559332123348274797826204144723168738177180919299881250404026184124858368"
            " kbps · M4A");
}

TEST(MakeChoice, WritesTotalSizeInMegabytesOrGigabytes) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  };
  // Below 10 MiB one decimal is shown: 5000000 / 1048576 = 4.77 gives "4.8", and 10485759 bytes,
  // just under 10 MiB, still gives "10.0". From exactly 10 MiB there is no decimal, and 11010048 =
  // 10.5 MiB rounds to even, giving "10". 1073741823 bytes stays in megabytes as "1024" while one
  // byte more switches to "1.0 ГБ". The 64-bit maximum is about 2^34 GiB.
  const Case cases[] = {
      {0, "0.0 МБ"},          {262144, "0.2 МБ"},     {1048576, "1.0 МБ"},
      {5000000, "4.8 МБ"},    {10485759, "10.0 МБ"},  {10485760, "10 МБ"},
      {11010048, "10 МБ"},    {157286400, "150 МБ"},  {1073741823, "1024 МБ"},
      {1073741824, "1.0 ГБ"}, {1342177280, "1.2 ГБ"}, {std::numeric_limits<std::uint64_t>::max(), "17179869184.0 ГБ"},
  };
  for (const auto& c : cases) {
    const Stream format = entry("137", "mp4", {.filesize = c.bytes});
    // The size text is appended to the given label after " · ", and the format string is the row's
    // id.
    expect_choice(ytdlp::make_choice("1080p60 · MP4", {&format}), "1080p60 · MP4 · " + c.text, "137", c.bytes);
  }
}

TEST(MakeChoice, TakesExactSizeBeforeEstimate) {
  struct Case {
    Stream format;
    std::string label;
    Size size;
  };
  // An exact filesize wins over the estimate even when it is zero. With neither, the label stays
  // bare and the size is null.
  const Case cases[] = {
      {entry("1", "m4a", {.filesize_approx = 5000000}), "L · 4.8 МБ", 5000000},
      {entry("1", "m4a", {.filesize = 0, .filesize_approx = 5000000}), "L · 0.0 МБ", 0},
      {entry("1", "m4a", {.filesize = 2097152, .filesize_approx = 5000000}), "L · 2.0 МБ", 2097152},
      {entry("1", "m4a"), "L", std::nullopt},
  };
  for (const auto& c : cases) expect_choice(ytdlp::make_choice("L", {&c.format}), c.label, "1", c.size);
}

TEST(MakeChoice, PairAddsSizesAndJoinsFormatsVideoFirst) {
  struct Case {
    const char* what;
    Stream video;
    Stream audio;
    std::string label;
    Size size;
  };
  const auto max = std::numeric_limits<std::uint64_t>::max();
  // 157286400 + 3670016 = 160956416 bytes, that is 153.5 MiB, which rounds to even as "154".
  // Either row may give an estimate instead of an exact size, but one row without any size makes
  // the whole size unknown.
  const Case cases[] = {
      {"both sizes known", entry("137", "mp4", {.filesize = 157286400}), entry("140", "m4a", {.filesize = 3670016}),
       "1080p · MP4 · 154 МБ", 160956416},
      {"estimate of the partner counts", entry("137", "mp4", {.filesize = 157286400}),
       entry("140", "m4a", {.filesize_approx = 3670016}), "1080p · MP4 · 154 МБ", 160956416},
      {"partner without size", entry("137", "mp4", {.filesize = 157286400}), entry("140", "m4a"), "1080p · MP4",
       std::nullopt},
      {"video without size", entry("137", "mp4"), entry("140", "m4a", {.filesize = 3670016}), "1080p · MP4",
       std::nullopt},
      {"sum just fits", entry("137", "mp4", {.filesize = max - 1}), entry("140", "m4a", {.filesize = 1}),
       "1080p · MP4 · 17179869184.0 ГБ", max},
      // A wrapped sum would show a tiny, wrong size; an unknown size is the honest answer.
      {"sum beyond 64 bits", entry("137", "mp4", {.filesize = max}), entry("140", "m4a", {.filesize = 1}),
       "1080p · MP4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The format string joins the ids with "+", with the video first.
    expect_choice(ytdlp::make_choice("1080p · MP4", {&c.video, &c.audio}), c.label, "137+140", c.size);
  }
}

struct ExpectedChoice {
  std::string label;
  std::string format;
  Size size;
};

// The count is asserted first, so the loop never indexes past either list.
void expect_choices(const std::vector<Choice>& actual, const std::vector<ExpectedChoice>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    expect_choice(actual[i], expected[i].label, expected[i].format, expected[i].size);
  }
}

TEST(VideoChoices, PairsSoundlessVideoWithItsContainerElseTheBestSound) {
  const std::vector<Stream> videos = {
      entry("v-mp4", "mp4", {.acodec = "none", .height = 1080, .filesize = 10485760}),
      entry("v-webm", "webm", {.height = 1080, .fps = 60}),
      entry("av-mp4", "mp4", {.acodec = "mp4a.40.2", .height = 720, .filesize = 1048576}),
      entry("v-mkv", "mkv", {.acodec = "none", .height = 480}),
      entry("v-MP4", "MP4", {.acodec = "none", .height = 360}),
      entry("av-NONE", "mp4", {.acodec = "NONE", .height = 240}),
  };
  const std::vector<Stream> audios = {
      entry("a-webm", "webm", {.abr = 160, .filesize = 1048576}),
      entry("a-m4a", "m4a", {.abr = 129, .filesize = 2097152}),
      entry("a-MP4", "MP4", {.abr = 100}),
  };
  // A row with sound stays alone, whatever acodec text it has, even "NONE". A silent row pairs
  // with an audio row of its container, mp4 with m4a, else with the first audio row: mkv finds no
  // match and takes a-webm. 10485760 + 2097152 = 12582912 bytes gives "12 МБ", and fps 60 adds
  // "60" after the height.
  expect_choices(ytdlp::video_choices(refs(videos), refs(audios)),
                 {
                     {"1080p · MP4 · 12 МБ", "v-mp4+a-m4a", 12582912},
                     {"1080p60 · WEBM", "v-webm+a-webm", std::nullopt},
                     {"720p · MP4 · 1.0 МБ", "av-mp4", 1048576},
                     {"480p · MKV", "v-mkv+a-webm", std::nullopt},
                     {"360p · MP4", "v-MP4+a-MP4", std::nullopt},
                     {"240p · MP4", "av-NONE", std::nullopt},
                 });
}

TEST(VideoChoices, MixedListTakesPartnersInVideoOrder) {
  const std::vector<Stream> videos = {
      entry("137", "mp4", {.vcodec = "avc1", .height = 1080}),
      entry("248", "webm", {.vcodec = "vp9", .height = 1080}),
      entry("18", "mp4", {.vcodec = "avc1", .acodec = "mp4a.40.2", .height = 360}),
  };
  const std::vector<Stream> audios = {
      entry("251", "webm", {.acodec = "opus", .abr = 160}),
      entry("140", "m4a", {.acodec = "mp4a.40.2", .abr = 129}),
  };
  // The output keeps the order of the videos, and each silent one picks its own partner.
  expect_choices(ytdlp::video_choices(refs(videos), refs(audios)), {
                                                                       {"1080p · MP4", "137+140", std::nullopt},
                                                                       {"1080p · WEBM", "248+251", std::nullopt},
                                                                       {"360p · MP4", "18", std::nullopt},
                                                                   });
}

TEST(VideoChoices, MpFourWithoutMFourAPairsWithTheFirstSound) {
  const std::vector<Stream> videos = {entry("137", "mp4", {.height = 1080})};
  const std::vector<Stream> audios = {entry("251", "webm", {.abr = 160}), entry("600", "opus", {.abr = 200})};
  // The fallback takes the first audio row by order, not the highest rate: 251 at 160 wins over
  // 600 at 200.
  expect_choices(ytdlp::video_choices(refs(videos), refs(audios)), {{"1080p · MP4", "137+251", std::nullopt}});
}

TEST(VideoChoices, WithoutSoundFormatsOnlyVideosWithSoundRemain) {
  const std::vector<Stream> videos = {
      entry("none", "mp4", {.acodec = "none", .height = 1080}),
      entry("absent", "webm", {.height = 720}),
      entry("sound", "mp4", {.acodec = "mp4a.40.2", .height = 360}),
  };
  // Without audio rows, silent videos are dropped rather than offered without sound, and empty
  // input gives an empty list.
  expect_choices(ytdlp::video_choices(refs(videos), {}), {{"360p · MP4", "sound", std::nullopt}});
  expect_choices(ytdlp::video_choices({}, {}), {});
}

TEST(HasSound, OnlyAbsentOrExactlyNoneMeansSilent) {
  EXPECT_FALSE(ytdlp::has_sound(entry("1", "mp4")));
  EXPECT_FALSE(ytdlp::has_sound(entry("1", "mp4", {.acodec = "none"})));
  // Only the exact lowercase "none" or a missing codec means silent. Other spellings, and even an
  // empty string, count as sound.
  EXPECT_TRUE(ytdlp::has_sound(entry("1", "mp4", {.acodec = "NONE"})));
  EXPECT_TRUE(ytdlp::has_sound(entry("1", "mp4", {.acodec = ""})));
  EXPECT_TRUE(ytdlp::has_sound(entry("1", "mp4", {.acodec = "opus"})));
}

}  // namespace
