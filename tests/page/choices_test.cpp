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

class Choices : public PageTest {
 protected:
  // From now on window.thumbnail records what becomes of the thumbnail: each source it is given
  // ("none" when it loses it) and, when its image fails to load, "error" with how it is displayed
  // at that moment (seen before the page's own handlers run).
  void watch_thumbnail() {
    evaluate(R"((() => {
      const image = document.getElementById('thumbnail');
      window.thumbnail = [];
      new MutationObserver(() => thumbnail.push(image.getAttribute('src') ?? 'none'))
        .observe(image, { attributeFilter: ['src'] });
      addEventListener('error', (event) => {
        if (event.target === image) thumbnail.push('error ' + getComputedStyle(image).display);
      }, true);
    })())");
  }
  // The thumbnail's record once it has `count` entries.
  std::string thumbnail_after(int count) {
    wait_until("thumbnail.length >= " + std::to_string(count));
    return evaluate("thumbnail.splice(0)");
  }
  // Whether the poster shows an image, or only its background.
  std::string poster() {
    return string(
        "((image) => (image.getClientRects().length ? 'image' : 'background') + "
        "(getComputedStyle(image.parentElement).backgroundImage.startsWith('linear-gradient') ? '' : ' missing'))"
        "(document.getElementById('thumbnail'))");
  }
};

TEST_F(Choices, AVideoShowsItsPreviewAndOpensAtTheFirstChoice) {
  auto answer = full_answer();
  answer.thumbnail = "https://127.0.0.1:9/vi/abc/hqdefault.jpg";
  const auto expected = expected_info(answer);
  ASSERT_GE(expected.choices.video_audio.size(), 2U);
  watch_thumbnail();
  show_video("abc", answer);
  wait_until("thumbnail.length > 0");
  EXPECT_EQ(evaluate("thumbnail[0]"), js(*answer.thumbnail)) << "the source the page gave the image";
  EXPECT_EQ(text("title"), answer.title);
  EXPECT_EQ(evaluate("document.getElementById('title').children.length"), "0") << "the title is text, not markup";
  EXPECT_EQ(text("duration"), "3:33");
  EXPECT_EQ(modes(), "videoAudio* audio video");
  EXPECT_EQ(qualities(), chips(expected.choices.video_audio, 0));
  EXPECT_EQ(evaluate("document.getElementById('qualities').children[0].type"), "\"button\"");
}

// The policy lets no test thumbnail load, so each one that the page is given fails; the gradient
// shows in the end.
TEST_F(Choices, DurationAndThumbnailShowOnlyWhenThereIsOne) {
  struct Case {
    const char* duration;
    std::optional<std::string> thumbnail;
    const char* badge;
  };
  const Case cases[] = {
      {"0.4", "https://127.0.0.1:9/vi/a/1.jpg", "0:00"},
      {"59.9", std::nullopt, "0:59"},
      {"61", "", "1:01"},
      {"3725", "https://127.0.0.1:9/vi/a/2.jpg", "1:02:05"},
      {"36000", std::nullopt, "10:00:00"},
      {"null", "https://127.0.0.1:9/vi/a/3.jpg", ""},
      {"0", std::nullopt, ""},
  };
  watch_thumbnail();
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
    if (c.thumbnail && !c.thumbnail->empty())
      EXPECT_EQ(thumbnail_after(3), "[" + js(*c.thumbnail) + R"(,"error block","none"])");
    else EXPECT_EQ(thumbnail_after(0), "[]") << "no source, so no image to load";
    EXPECT_EQ(evaluate("document.getElementById('thumbnail').hasAttribute('src')"), "false");
    EXPECT_EQ(poster(), "background");
  }
}

// Offline, or when the image host answers with an error or with something else than an image, the
// broken image makes way for the poster's gradient.
TEST_F(Choices, AThumbnailThatFailsToLoadLeavesTheGradient) {
  const char* addresses[] = {
      "https://127.0.0.1:9/vi/abc/hqdefault.jpg",  // refused by the page's policy
      "kb://localhost/vi/abc/hqdefault.jpg",       // admitted, answered with the page instead of an image
  };
  watch_thumbnail();
  int n = 0;
  for (const std::string address : addresses) {
    SCOPED_TRACE(address);
    auto answer = full_answer();
    answer.thumbnail = address;
    show_video("t" + std::to_string(n++), answer);
    EXPECT_EQ(thumbnail_after(3), "[" + js(address) + R"(,"error block","none"])");
    EXPECT_EQ(evaluate("document.getElementById('thumbnail').hasAttribute('src')"), "false");
    EXPECT_EQ(poster(), "background");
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
