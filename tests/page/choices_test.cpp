// The shown video: preview, mode chips and quality chips.

#include "page_window.h"

namespace page_test {
namespace {

using kestrel_bay::ytdlp::Choice;

// The quality chips as qualities() gives them.
std::string chips(const std::vector<Choice>& choices, std::size_t active) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) text += (i ? "|" : "") + choices[i].label + (i == active ? "*" : "");
  return text;
}

using Choices = PageTest;

TEST_F(Choices, AVideoShowsItsPreviewAndOpensAtTheFirstChoice) {
  auto answer = full_answer();
  answer.thumbnail = "https://127.0.0.1:9/vi/abc/hqdefault.jpg";
  const auto expected = expected_info(answer);
  ASSERT_GE(expected.choices.video_audio.size(), 2U);
  show_video("abc", answer);
  EXPECT_EQ(text("title"), answer.title);
  EXPECT_EQ(evaluate("document.getElementById('title').children.length"), "0") << "the title is text, not markup";
  EXPECT_EQ(text("duration"), "3:33");
  EXPECT_EQ(evaluate("document.getElementById('thumbnail').getAttribute('src')"), js(*answer.thumbnail));
  EXPECT_EQ(modes(), "videoAudio* audio video");
  EXPECT_EQ(qualities(), chips(expected.choices.video_audio, 0));
  EXPECT_EQ(evaluate("document.getElementById('qualities').children[0].type"), "\"button\"");
}

TEST_F(Choices, DurationAndThumbnailShowOnlyWhenThereIsOne) {
  struct Case {
    const char* duration;
    std::optional<std::string> thumbnail;
    const char* badge;
    bool image;
  };
  const Case cases[] = {
      {"0.4", "https://127.0.0.1:9/vi/a/1.jpg", "0:00", true},
      {"59.9", std::nullopt, "0:59", false},
      {"61", "", "1:01", false},
      {"3725", "https://127.0.0.1:9/vi/a/2.jpg", "1:02:05", true},
      {"36000", std::nullopt, "10:00:00", false},
      {"null", "https://127.0.0.1:9/vi/a/3.jpg", "", true},
      {"0", std::nullopt, "", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    auto answer = full_answer();
    answer.duration = c.duration;
    answer.thumbnail = c.thumbnail;
    show_video("d" + std::to_string(n++), answer);
    EXPECT_EQ(text("duration"), c.badge);
    EXPECT_EQ(evaluate("getComputedStyle(document.getElementById('duration')).display !== 'none'"),
              *c.badge ? "true" : "false");
    EXPECT_EQ(evaluate("document.getElementById('thumbnail').hasAttribute('src')"), c.image ? "true" : "false");
    EXPECT_EQ(evaluate("getComputedStyle(document.getElementById('thumbnail')).display !== 'none'"),
              c.image ? "true" : "false");
  }
}

TEST_F(Choices, AnEmptyModeIsDisabledAndTheModeMovesOnlyWhenItMust) {
  const Answer sound_only = answer_with({audio_format});
  const Answer picture_only = answer_with({video_1080_format, video_720_format});
  const auto full = expected_info(full_answer());
  ASSERT_TRUE(expected_info(sound_only).choices.video_audio.empty());
  ASSERT_TRUE(expected_info(picture_only).choices.audio.empty());

  show_video("sound", sound_only);
  EXPECT_EQ(modes(), "videoAudio! audio* video!");
  EXPECT_EQ(qualities(), chips(expected_info(sound_only).choices.audio, 0));

  // A video with choices in the current mode keeps it.
  show_video("full", full_answer());
  EXPECT_EQ(modes(), "videoAudio audio* video");
  EXPECT_EQ(qualities(), chips(full.choices.audio, 0));

  // Without sound choices the mode moves on to the first mode that has choices.
  show_video("picture", picture_only);
  EXPECT_EQ(modes(), "videoAudio! audio! video*");
  EXPECT_EQ(qualities(), chips(expected_info(picture_only).choices.video, 0));
}

TEST_F(Choices, QualityAndModeClicks) {
  const auto expected = expected_info(full_answer()).choices;
  show_video("abc", full_answer());
  click("#qualities .chip:nth-child(2)");
  EXPECT_EQ(qualities(), chips(expected.video_audio, 1));
  // The active mode again: the quality stays.
  click("#modes [data-mode=videoAudio]");
  EXPECT_EQ(qualities(), chips(expected.video_audio, 1));
  // A click between the chips names no mode.
  click("#modes");
  EXPECT_EQ(modes(), "videoAudio* audio video");
  // Another mode: its first quality.
  click("#modes [data-mode=video]");
  EXPECT_EQ(modes(), "videoAudio audio video*");
  EXPECT_EQ(qualities(), chips(expected.video, 0));
  click("#qualities .chip:nth-child(2)");
  click("#modes [data-mode=videoAudio]");
  EXPECT_EQ(qualities(), chips(expected.video_audio, 0));
  // A new probe of the same video starts at the first quality again.
  click("#qualities .chip:nth-child(2)");
  press_enter();
  wait_until("calls.at(-1).settled");
  EXPECT_EQ(qualities(), chips(expected.video_audio, 0));
}

}  // namespace
}  // namespace page_test
