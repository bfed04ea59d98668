/*
 * Checks how video_info_from turns a yt-dlp answer (Info) into the lists the page offers: audio,
 * video-only and picture choices, where a picture choice is either a stream that has sound or a
 * video-only stream paired with a sound stream. The helpers build Stream rows that pass the
 * protocol filter unless a case changes them. ids reduces a list to its format strings so that
 * both order and content are compared. An answer with nothing left must come back as
 * no_formats_message.
 */
#include "ytdlp/offered_choices.h"

#include "support/stream_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using kestrel_bay::ytdlp::Choice;
using kestrel_bay::ytdlp::Info;
using kestrel_bay::ytdlp::no_formats_message;
using kestrel_bay::ytdlp::Stream;
using kestrel_bay::ytdlp::video_info_from;
using kestrel_bay::ytdlp::VideoInfo;

using Ids = std::vector<std::string>;

// Offerable unless a row says otherwise: fetched over plain https.
Stream https(std::string id, std::string ext, Stream fields = {}) {
  // Protocol is set only if the row has none, so a field set explicitly, such as "mhtml" or
  // "m3u8_native", is kept.
  Stream row = kb_test::entry(std::move(id), std::move(ext), std::move(fields));
  if (!row.protocol) row.protocol = "https";
  return row;
}

Stream sound(std::string id, std::string ext, double abr) {
  return https(std::move(id), std::move(ext), {.vcodec = "none", .acodec = "mp4a.40.2", .abr = abr});
}

Stream picture_only(std::string id, std::optional<std::uint32_t> height, std::string ext = "mp4") {
  return https(std::move(id), std::move(ext), {.vcodec = "avc1.4d401e", .acodec = "none", .height = height});
}

Stream with_sound(std::string id, std::optional<std::uint32_t> height, std::string ext = "mp4") {
  return https(std::move(id), std::move(ext), {.vcodec = "avc1.42001E", .acodec = "mp4a.40.2", .height = height});
}

// Passing nullopt strips the protocol that https() would otherwise have filled in.
Stream with_protocol(Stream format, std::optional<std::string> protocol) {
  format.protocol = std::move(protocol);
  return format;
}

Ids ids(const std::vector<Choice>& choices) {
  Ids list;
  for (const Choice& choice : choices) list.push_back(choice.format);
  return list;
}

// On an error this records a test failure and returns an empty VideoInfo, so the later checks fail
// on empty lists instead of throwing.
VideoInfo offered(std::vector<Stream> formats) {
  auto info = video_info_from(Info{.title = "t", .thumbnail = {}, .duration = {}, .formats = std::move(formats)});
  EXPECT_TRUE(info.has_value()) << info.error();
  return info.value_or(VideoInfo{});
}

TEST(OfferedChoices, KeepsOnlyPlainHttpsAndNeverDrcAudio) {
  struct Case {
    const char* name;
    Stream format;
    bool offered;
  };
  // Only a protocol equal to lowercase "https" passes. An id is dropped only when it ends in
  // "-drc": "251-drc-x" and the bare id "drc" both stay.
  const Case cases[] = {
      {"https", with_sound("18", 360), true},
      {"no protocol", with_protocol(with_sound("18", 360), std::nullopt), false},
      {"dash over https", with_protocol(with_sound("18", 360), "https+dash"), false},
      {"hls", with_protocol(with_sound("18", 360), "m3u8_native"), false},
      {"plain http", with_protocol(with_sound("18", 360), "http"), false},
      {"upper case", with_protocol(with_sound("18", 360), "HTTPS"), false},
      {"drc audio", sound("251-drc", "webm", 160), false},
      {"drc with picture", with_sound("18-drc", 360), false},
      {"drc only in the middle", sound("251-drc-x", "webm", 160), true},
      {"short id", sound("drc", "webm", 160), true},
  };
  for (const auto& c : cases) {
    auto info = video_info_from(Info{.title = "t", .thumbnail = {}, .duration = {}, .formats = {c.format}});
    EXPECT_EQ(info.has_value(), c.offered) << c.name;
    // With the single format refused nothing is left, so the error must be the no-formats text.
    if (!info) {
      EXPECT_EQ(info.error(), no_formats_message) << c.name;
    }
  }
}

TEST(OfferedChoices, DrcAudioIsNeitherOfferedNorPaired) {
  // The -drc stream has the higher rate, so only the filter keeps it out.
  const auto info = offered({picture_only("137", 1080), sound("140-drc", "m4a", 200), sound("140", "m4a", 129)});
  EXPECT_EQ(ids(info.choices.audio), Ids{"140"});
  EXPECT_EQ(ids(info.choices.video_audio), Ids{"137+140"});
}

// The height rule, run on the picture list and on the video-only list alike.
TEST(OfferedChoices, DropsLowAndUnknownHeightsOnlyWhenTheListReachesTheMinimum) {
  using Height = std::optional<std::uint32_t>;
  struct Case {
    std::vector<Height> heights;
    Ids kept;  // as offered, best first
  };
  // Lists that reach 360 lose lower and unknown heights: {144,240,360,1080} keeps h3 and h2, and
  // {720,unknown} keeps h0. {144,240} and {359,unknown} never reach 360, so they keep everything,
  // with unknown last.
  const Case cases[] = {
      {{144, 240, 360, 1080}, {"h3", "h2"}},
      {{144, 240}, {"h1", "h0"}},
      {{720, std::nullopt}, {"h0"}},
      {{359, std::nullopt}, {"h0", "h1"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<Stream> muxed, video_only;
    for (std::size_t i = 0; i < c.heights.size(); ++i) {
      const std::string id = "h" + std::to_string(i);
      muxed.push_back(with_sound(id, c.heights[i]));
      video_only.push_back(picture_only(id, c.heights[i]));
    }
    // A sound stream makes every answer offer something, and lets video-only streams pair.
    muxed.push_back(sound("a", "m4a", 128));
    video_only.push_back(sound("a", "m4a", 128));

    // The same heights are checked on the picture list built from streams with sound and on the
    // video-only list, where each kept id must also pair with "a".
    EXPECT_EQ(ids(offered(muxed).choices.video_audio), c.kept) << c.heights.size();
    Ids paired;
    for (const auto& id : c.kept) paired.push_back(id + "+a");
    const auto only = offered(video_only);
    EXPECT_EQ(ids(only.choices.video), c.kept) << c.heights.size();
    EXPECT_EQ(ids(only.choices.video_audio), paired) << c.heights.size();
  }
}

TEST(OfferedChoices, ThinsThePictureListAndTheVideoOnlyListEachByItself) {
  // The picture list (160+140, 18, 133+140) reaches 360 through 18, so the 144 and 240 pairs go.
  // The video-only list tops out at 240 and keeps both, 133 first.
  const auto info =
      offered({picture_only("160", 144), with_sound("18", 360), picture_only("133", 240), sound("140", "m4a", 129)});
  EXPECT_EQ(ids(info.choices.video_audio), Ids{"18"});
  EXPECT_EQ(ids(info.choices.video), (Ids{"133", "160"}));
}

TEST(OfferedChoices, OffersAndPairsOnlyTheBestSoundOfAContainer) {
  // Sound is ranked by rate (251, 140, 139), and 139 goes because 140 is a better m4a. mp4
  // pictures pair with 140 and webm pictures with 251.
  const auto info = offered({sound("139", "m4a", 48), picture_only("137", 1080), sound("140", "m4a", 129),
                             sound("251", "webm", 130), picture_only("248", 1080, "webm")});
  EXPECT_EQ(ids(info.choices.audio), (Ids{"251", "140"}));
  EXPECT_EQ(ids(info.choices.video_audio), (Ids{"137+140", "248+251"}));
  EXPECT_EQ(ids(info.choices.video), (Ids{"137", "248"}));
}

TEST(OfferedChoices, SoundOnlyAnswerSucceeds) {
  const auto info = offered({sound("140", "m4a", 129), sound("251", "webm", 160)});
  EXPECT_TRUE(info.choices.video_audio.empty());
  EXPECT_TRUE(info.choices.video.empty());
  EXPECT_EQ(ids(info.choices.audio), (Ids{"251", "140"}));
}

TEST(OfferedChoices, PassesTheDescriptionOnUnchanged) {
  auto info = video_info_from(
      Info{.title = "  Title\n", .thumbnail = "", .duration = 212.75, .formats = {sound("140", "m4a", 129)}});
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->title, "  Title\n");
  EXPECT_EQ(info->thumbnail, "");
  EXPECT_EQ(info->duration, 212.75);
}

// Each answer fails differently: no formats at all, an mhtml protocol, an HLS protocol, and a row
// with neither codec.
TEST(OfferedChoices, NothingToOfferIsTheNoFormatsMessage) {
  const std::vector<std::vector<Stream>> answers = {
      {},
      {https("sb0", "mhtml", {.protocol = "mhtml", .vcodec = "none", .acodec = "none"})},
      {https("96", "mp4", {.protocol = "m3u8_native", .vcodec = "avc1", .acodec = "mp4a", .height = 1080})},
      // Neither picture nor sound: no list takes it.
      {https("x", "mp4", {.vcodec = "none", .acodec = "none"})},
  };
  for (const auto& formats : answers) {
    auto info = video_info_from(Info{.title = "t", .thumbnail = {}, .duration = {}, .formats = formats});
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "Для этого видео нет форматов, которые можно скачать.");
  }
}

}  // namespace
