#include "ytdlp/probe.h"

#include "ytdlp/messages.h"

#include "platform/async_runtime.h"
#include "platform/finish_child.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/waiting.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kb_test::read_file;
using kb_test::write_executable;
using kb_test::write_file;
using kestrel_bay::ytdlp::probe_video;
using kestrel_bay::ytdlp::VideoInfo;
using kestrel_bay::ytdlp::write_video_info;
using platform::async::block_on;

using ProbeResult = std::expected<VideoInfo, std::string>;

const fs::path fixtures = fs::path(KB_SOURCE_DIR) / "tests/probe/fixtures";
constexpr const char* link = "https://www.youtube.com/watch?v=k3StR3lBaY0";

// The engine looks for its tools beside the running executable.
fs::path tools_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The stand-in for yt-dlp: in the folder of the snippet that KB_FAKE_YTDLP names, it runs that
// snippet with its own arguments. Each test writes the snippet it needs.
constexpr std::string_view fake_ytdlp =
    "#!/bin/sh\n"
    "cd \"$(dirname \"$KB_FAKE_YTDLP\")\" && . \"$KB_FAKE_YTDLP\"\n";

ProbeResult probe(std::string link) { return block_on(probe_video(std::move(link))); }

// The processes whose parent is this one, zombies included.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  for (const pid_t pid : kb_test::process_ids())
    if (kb_test::parent_of(pid) == ::getpid()) found.push_back(pid);
  return found;
}

class ProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { install_fake(); }

  static void install_fake() { write_executable(fake(), std::string(fake_ytdlp)); }

  void SetUp() override { ::setenv("KB_FAKE_YTDLP", (work_ / "behaviour.sh").c_str(), 1); }

  static fs::path fake() { return tools_folder() / "yt-dlp"; }

  // What the fake does on its next runs: a shell snippet run in the work folder.
  void behave(std::string_view snippet) { write_file(work_ / "behaviour.sh", std::string(snippet)); }
  void answer(std::string_view json) { write_file(work_ / "answer.json", std::string(json)); }

  kb_test::ScratchFolder scratch_{fs::temp_directory_path()};
  fs::path work_ = scratch_.path();
};

constexpr std::string_view one_sound_format =
    R"({"title":"Demo","formats":[{"format_id":"140","ext":"m4a","protocol":"https",)"
    R"("acodec":"mp4a.40.2","vcodec":"none","abr":129.5}]})";

TEST_F(ProbeTest, RefusedLinkStartsNoProcess) {
  behave("touch ran\ncat answer.json\n");
  answer(one_sound_format);
  struct Case {
    std::string link;
    std::string message;
  };
  const Case cases[] = {
      {" \t\n", "Это не похоже на ссылку."},
      {"www.youtube.com/watch?v=k3StR3lBaY0", "Это не похоже на ссылку."},
      {"https://vimeo.com/123", "Поддерживаются только ссылки YouTube."},
      {"https://www.youtube.com:8080/watch?v=k3StR3lBaY0", "Поддерживаются только ссылки YouTube."},
  };
  for (const auto& c : cases) {
    const auto result = probe(c.link);
    ASSERT_FALSE(result.has_value()) << c.link;
    EXPECT_EQ(result.error(), c.message);
  }
  EXPECT_FALSE(fs::exists(work_ / "ran"));
}

TEST_F(ProbeTest, ToolThatCannotStartIsReportedWithTheSystemText) {
  struct Case {
    const char* name;
    void (*spoil)(const fs::path&);
    std::string message;
  };
  const Case cases[] = {
      {"missing", [](const fs::path& tool) { fs::remove(tool); },
       "Не удалось запустить yt-dlp: No such file or directory (os error 2)"},
      {"not executable",
       [](const fs::path& tool) { fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write); },
       "Не удалось запустить yt-dlp: Permission denied (os error 13)"},
  };
  behave("cat answer.json\n");
  answer(one_sound_format);
  for (const auto& c : cases) {
    c.spoil(fake());
    const auto result = probe(link);
    install_fake();  // back for the next case and the next test
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
}

TEST_F(ProbeTest, FailedRunShowsTheToolsErrorTextAndIgnoresItsOutput) {
  answer(one_sound_format);
  struct Case {
    const char* behaviour;
    std::string message;
  };
  const Case cases[] = {
      {"cat answer.json\n"
       "printf 'WARNING: [youtube] slow\\nERROR: [youtube] k3StR3lBaY0: Video unavailable\\n' >&2\n"
       "exit 1\n",
       "[youtube] k3StR3lBaY0: Video unavailable"},
      // Ill-formed UTF-8 reaches the page as U+FFFD, one per maximal bad sequence.
      {"printf 'ERROR: Файл \\377\\342\\202 сломан\\r\\n' >&2\nexit 2\n", "Файл \uFFFD\uFFFD сломан"},
      {"printf '\\n  Traceback: boom\\n  line 2 \\n\\n' >&2\nexit 1\n", "Traceback: boom\n  line 2"},
      // An end by a signal is a failure even after a whole answer.
      {"cat answer.json\nkill -9 $$\n", "yt-dlp завершился с ошибкой."},
  };
  for (const auto& c : cases) {
    behave(c.behaviour);
    const auto result = probe(link);
    ASSERT_FALSE(result.has_value()) << c.behaviour;
    EXPECT_EQ(result.error(), c.message) << c.behaviour;
  }
}

TEST_F(ProbeTest, OutputThatIsNotOneAnswerIsAReadingFailure) {
  struct Case {
    const char* behaviour;
    std::string message;
  };
  const Case cases[] = {
      {"exit 0\n", "Не удалось разобрать ответ yt-dlp: EOF while parsing a value at line 1 column 0"},
      {"printf ' \\n\\t'\n", "Не удалось разобрать ответ yt-dlp: EOF while parsing a value at line 2 column 1"},
      {"printf '{\"title\":\"a\"} {\"title\":\"b\"}'\n",
       "Не удалось разобрать ответ yt-dlp: trailing characters at line 1 column 15"},
      {"printf '{\"formats\":[]}\\n'\n",
       "Не удалось разобрать ответ yt-dlp: missing field `title` at line 1 column 13"},
  };
  for (const auto& c : cases) {
    behave(c.behaviour);
    const auto result = probe(link);
    ASSERT_FALSE(result.has_value()) << c.behaviour;
    EXPECT_EQ(result.error(), c.message) << c.behaviour;
  }
}

TEST_F(ProbeTest, AnswerWithNothingToOfferIsTheNoFormatsMessage) {
  behave("cat answer.json\n");
  answer(R"({"title":"Live","formats":[{"format_id":"96","ext":"mp4","protocol":"m3u8_native",)"
         R"("vcodec":"avc1.640028","acodec":"mp4a.40.2","height":1080}]})");
  const auto result = probe(link);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Для этого видео нет форматов, которые можно скачать.");
}

TEST_F(ProbeTest, RunsTheToolWithTheBaseCommandAndTheNormalisedLink) {
  behave("printf '%s\\0' \"$0\" \"$@\" > argv\ncat answer.json\n");
  answer(one_sound_format);
  ASSERT_TRUE(probe("\u00A0\t HTTPS://WWW.YouTube.COM:443/watch?v=k3StR3lBaY0&t=1s \n").has_value());

  const std::string tools = tools_folder().string();
  const std::vector<std::string> expected = {
      tools + "/yt-dlp",
      "--ignore-config",
      "--no-playlist",
      "--js-runtimes",
      "deno:" + tools + "/deno",
      "--ffmpeg-location",
      tools,
      "--dump-single-json",
      "https://www.youtube.com/watch?v=k3StR3lBaY0&t=1s",
  };
  EXPECT_EQ(kb_test::read_nul_terminated(work_ / "argv"), expected);
}

// A hand-written answer shaped like a real one. The expected text follows from the rules:
// - Dropped before any list: sb0-sb2 (mhtml), 233, 230 and 270 (m3u8_native), 139-drc,
//   140-drc and 251-drc (the last one has the highest audio rate of all).
// - Audio: 251 (135.114), 140 (129.478), 249, 139 by rate; one per container: 251, 140.
// - Pictures: 160 (144p) goes, since others reach 360. Sorted: 299 399 303 (1080p60; mp4
//   before webm, avc1 before av01 although 399 has the higher tbr), 137 248, 298 302, 136 247,
//   18 134 (both avc1, 18 has the higher tbr) 243. Same label drops 399 and 134.
//   Video-only mp4 pairs with 140 (m4a), webm with 251; 18 has sound and stands alone;
//   243 has no size, so its choice has neither size nor size text.
// - Video-only: the same without 18, so 134 stays for 360p · MP4.
// - Sizes: MB = bytes / 1048576, no decimals from 10 MB; e.g. 299+140 = 120429123 bytes
//   = 114.85 MB, "115 МБ"; 134 = 7800000 bytes = 7.44 MB, "7.4 МБ".
// - Duration 213 is written 213.0; the title's quotes are escaped, its "/" is not.
TEST_F(ProbeTest, RealisticAnswerGivesTheExpectedVideoInfo) {
  answer(read_file(fixtures / "full_answer.json"));
  behave("printf 'WARNING: [youtube] k3StR3lBaY0: nsig extraction was slow\\n' >&2\ncat answer.json\n");
  const auto result = probe(link);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(write_video_info(*result), read_file(fixtures / "full_answer.expected.json"));
}

// yt-dlp answers and exits, but a process it started keeps its output open: the probe answers
// a bounded time after the exit, and the process goes with the tool's group.
TEST_F(ProbeTest, AToolThatExitsWhileAProcessItStartedHoldsItsOutputStillAnswers) {
  answer(one_sound_format);
  behave("cat answer.json\nsleep 300 &\necho $! > holder\n");
  auto probing =
      asio::co_spawn(platform::async::AsyncRuntime::instance().new_strand(), probe_video(link), asio::use_future);
  ASSERT_EQ(probing.wait_for(platform::process::drain_bound + std::chrono::seconds(10)), std::future_status::ready);
  const auto result = probing.get();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->title, "Demo");
  const pid_t holder = std::stoi(read_file(work_ / "holder"));
  EXPECT_TRUE(kb_test::eventually([&] { return !kb_test::is_alive(holder); }, std::chrono::seconds(10),
                                  std::chrono::milliseconds(10)));
}

TEST_F(ProbeTest, SixtyFourProbesRunSideBySideAndLeaveNoProcess) {
  constexpr int probe_count = 64;
  fs::create_directory(work_ / "started");
  // Each fake waits until all have started, so probes that ran one after another would fail;
  // each names its answer after its own link, so mixed-up answers would show.
  behave(R"sh(for link; do :; done
touch "started/$$"
tries=0
while set -- started/*; [ $# -lt 64 ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ]; then echo "ERROR: not all probes ran at once" >&2; exit 1; fi
  sleep 0.1
done
printf '{"title":"%s","formats":[{"format_id":"140","ext":"m4a","protocol":"https","acodec":"mp4a.40.2","vcodec":"none"}]}' "$link"
)sh");
  auto& runtime = platform::async::AsyncRuntime::instance();
  std::vector<std::future<ProbeResult>> probes;
  for (int i = 0; i < probe_count; ++i) {
    probes.push_back(asio::co_spawn(runtime.new_strand(), probe_video(std::string(link) + "&n=" + std::to_string(i)),
                                    asio::use_future));
  }
  // Every probe ends before anything is checked, so that none outlives a failed check.
  std::vector<ProbeResult> results;
  for (auto& probe : probes) results.push_back(probe.get());
  for (int i = 0; i < probe_count; ++i) {
    const auto& result = results[i];
    ASSERT_TRUE(result.has_value()) << i << ": " << result.error();
    EXPECT_EQ(result->title, std::string(link) + "&n=" + std::to_string(i));
  }
  EXPECT_EQ(children(), std::vector<pid_t>{});
}

}  // namespace
