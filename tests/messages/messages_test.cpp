#include "ytdlp/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kestrel_bay::ytdlp;

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(WriteVideoInfo, WritesTheWholeResult) {
  const VideoInfo info{
      .title = "Demo",
      .thumbnail = std::nullopt,
      .duration = 212,
      .choices = {.video_audio = {{"720p \xC2\xB7 MP4 \xC2\xB7 12 \xD0\x9C\xD0\x91", "22", 12582912}},
                  .audio = {},
                  .video = {}},
  };
  EXPECT_EQ(
      write_video_info(info),
      "{\"title\":\"Demo\",\"thumbnail\":null,\"duration\":212.0,\"choices\":{\"videoAudio\":[{\"label\":\"720p "
      "\xC2\xB7 MP4 \xC2\xB7 12 \xD0\x9C\xD0\x91\",\"format\":\"22\",\"size\":12582912}],\"audio\":[],\"video\":[]}}");
}

TEST(WriteVideoInfo, AppliesTheNullRules) {
  struct Case {
    VideoInfo info;
    std::string_view json;
  };
  const Case cases[] = {
      {{"t", "", std::nullopt, {}},
       R"({"title":"t","thumbnail":"","duration":null,"choices":{"videoAudio":[],"audio":[],"video":[]}})"},
      {{"t", "https://i.ytimg.com/vi/x/maxresdefault.jpg", infinity, {}},
       R"({"title":"t","thumbnail":"https://i.ytimg.com/vi/x/maxresdefault.jpg","duration":null,"choices":{"videoAudio":[],"audio":[],"video":[]}})"},
      {{"a\"b\\c\nd\x1b/e", std::nullopt, std::nan(""), {}},
       R"({"title":"a\"b\\c\nd\u001b/e","thumbnail":null,"duration":null,"choices":{"videoAudio":[],"audio":[],"video":[]}})"},
      {{"t",
        std::nullopt,
        3600.5,
        {.video_audio = {{"a", "1+2", std::nullopt}, {"b", "3", 0}},
         .audio = {{"c", "4", 18446744073709551615u}},
         .video = {{"d", "5", 1}}}},
       R"({"title":"t","thumbnail":null,"duration":3600.5,"choices":{"videoAudio":[{"label":"a","format":"1+2","size":null},)"
       R"({"label":"b","format":"3","size":0}],"audio":[{"label":"c","format":"4","size":18446744073709551615}],)"
       R"("video":[{"label":"d","format":"5","size":1}]}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_video_info(c.info), c.json);
}

struct RecordingSink : ProgressSink {
  std::vector<std::string> sent;
  std::expected<void, std::string> answer;
  std::expected<void, std::string> send(std::string json) override {
    sent.push_back(std::move(json));
    return answer;
  }
};

TEST(SendProgress, SendsOneMessageEach) {
  RecordingSink sink;
  for (const Progress& progress : std::vector<Progress>{Downloading{45.3}, Downloading{0.1}, Downloading{100},
                                                        Downloading{std::nan("")}, Downloading{-infinity}, Merging{}}) {
    EXPECT_TRUE(send_progress(sink, progress).has_value());
  }
  EXPECT_EQ(sink.sent, (std::vector<std::string>{
                           R"({"stage":"downloading","percent":45.3})",
                           R"({"stage":"downloading","percent":0.1})",
                           R"({"stage":"downloading","percent":100.0})",
                           R"({"stage":"downloading","percent":null})",
                           R"({"stage":"downloading","percent":null})",
                           R"({"stage":"merging"})",
                       }));
}

TEST(SendProgress, GivesBackTheChannelsFailure) {
  RecordingSink sink;
  sink.answer = std::unexpected("channel closed");
  EXPECT_EQ(send_progress(sink, Merging{}), std::unexpected(std::string("channel closed")));
  EXPECT_EQ(sink.sent.size(), 1u);
}

}  // namespace
