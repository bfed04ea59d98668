// The command dispatcher as the shell calls it: calls are made here the way the shell makes them,
// answered through the shell's own call bookkeeping, and delivered on this thread's main loop.

#include "commands.h"

#include "call_state.h"
#include "fake_tool.h"
#include "runtime.h"

#include "platform/async_runtime.h"
#include "platform/cancel_signal.h"
#include "ytdlp/cancellation.h"
#include "ytdlp/link_check.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kestrel_bay::ytdlp::ActiveDownload;

constexpr const char* link = "https://www.youtube.com/watch?v=abc123";

// Each test gets a fresh Runtime and dispatcher. Answers land in answers_ under the id that
// start() returned, but only once the GLib main context has been iterated, so a call's result is
// visible only after deliver_until has run.
class Dispatcher : public testing::Test {
 protected:
  // Registers the ActiveDownload slot that download and cancel_download look up. The
  // internal-fault test swaps runtime_ for one without it.
  Dispatcher() { runtime_->state.manage<ActiveDownload>(); }

  // Every id that start() handed out must have been claimed by answer(). A final zero-timeout
  // drain then dispatches any answers still queued while the callbacks' captured `this` is still
  // alive.
  ~Dispatcher() override {
    EXPECT_TRUE(pending_.empty()) << "every call is answered before the test ends";
    deliver_until([] { return true; }, 0ms);
  }

  // Hands a call to the dispatcher as the shell does; the call's answer, once delivered, is
  // "ok <json>" or "error <text>".
  int start(std::string name, shell::Payload payload) {
    // Ids count up from 0, one per call, so each answer has its own key in answers_.
    const int id = next_id_++;
    // The resolver runs when the answer is delivered and records it as "ok " or "error " followed
    // by the body, chosen by fulfilled.
    auto state = std::make_shared<shell::detail::CallState>(name, [this, id](shell::detail::Answer answer) {
      answers_[id] = (answer.fulfilled ? "ok " : "error ") + answer.body;
    });
    // Stays pending until answer() claims it; the destructor fails the test if any id is left.
    pending_.push_back(id);
    shell::CommandCall call{std::move(name), std::move(payload), shell::InvokeResolver(state),
                            shell::CallingWindow("main", "kb://localhost/index.html", true, {}),
                            shell::AppHandle(runtime_)};
    // The dispatcher's own return value goes back to the call state, as the shell does, before the
    // id is returned.
    state->dispatch_finished(dispatcher_(std::move(call)));
    return id;
  }
  std::string call(std::string name, shell::Payload payload) {
    return answer(start(std::move(name), std::move(payload)));
  }
  // JSON text form; with no payload the arguments are the empty object "{}".
  std::string call(std::string name, std::string json = "{}") {
    return call(std::move(name), shell::JsonPayload{json});
  }

  // Claims the id even if no answer comes. After the timeout, 20 s by default, the result is the
  // text "no answer" rather than a failure.
  std::string answer(int id, std::chrono::milliseconds timeout = 20s) {
    std::erase(pending_, id);
    if (!deliver_until([&] { return answers_.contains(id); }, timeout)) return "no answer";
    return answers_[id];
  }

  // Without blocking, drains everything ready on the default main context, then tests done. It
  // repeats every 2 ms until the deadline. A timeout of 0 ms still gives one full drain and one
  // check.
  template <class Done>
  static bool deliver_until(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      // An iteration returns true while it dispatched something, so the empty body loops until
      // nothing is ready.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
  }

  std::shared_ptr<shell::detail::Runtime> runtime_ = std::make_shared<shell::detail::Runtime>();
  kestrel_bay::CommandDispatcher dispatcher_;
  std::vector<int> pending_;
  std::map<int, std::string> answers_;
  int next_id_ = 0;
};

// Only the exact names are found; case, blanks, a newline, dashes, the empty name and a
// plugin-style name all fail. With "{}", fetch_video and download fail on the missing url, while
// cancel_download needs nothing and answers null.
TEST_F(Dispatcher, HandlesOnlyTheThreeExactNames) {
  for (const char* name : {"Fetch_video", "fetch_video ", " download", "DOWNLOAD", "downloads", "cancel_Download",
                           "cancel_download\n", "fetch-video", "", "plugin:app|version"}) {
    EXPECT_EQ(call(name), "error Command " + std::string(name) + " not found") << name;
  }
  EXPECT_EQ(call("fetch_video"),
            "error invalid args `url` for command `fetch_video`: command fetch_video missing "
            "required key url");
  EXPECT_EQ(call("download"),
            "error invalid args `url` for command `download`: command download missing required "
            "key url");
  EXPECT_EQ(call("cancel_download"), "ok null");
}

// The answer is the engine's validate_url error for the non-YouTube host, with only "error " in
// front.
TEST_F(Dispatcher, FetchVideoRejectsWithTheEnginesMessageUnchanged) {
  const std::string not_youtube = "https://example.com/watch?v=abc123";
  EXPECT_EQ(call("fetch_video", R"({"url":")" + not_youtube + "\"}"),
            "error " + kestrel_bay::ytdlp::validate_url(not_youtube).error());
}

// A payload malformed after its arguments is refused as a whole: the engine never runs.
TEST_F(Dispatcher, AMalformedPayloadIsRefusedWholeAndTheEngineIsNotCalled) {
  // Every key before the trailing garbage is well formed, yet the error is reported against url,
  // the first key.
  const std::string download =
      R"({"url":")" + std::string(link) + R"(","format":"18","outputDir":"/tmp","onProgress":"__CHANNEL__:1", garbage)";
  EXPECT_EQ(call("fetch_video", R"({"url":"https://youtu.be/abc", garbage)"),
            "error invalid args `url` for command `fetch_video`: key must be a string");
  EXPECT_EQ(call("download", download), "error invalid args `url` for command `download`: key must be a string");
}

// JSON, invalid JSON, bytes and empty bytes all get the same answer: the payload is not read.
TEST_F(Dispatcher, CancelDownloadAnswersNullWhateverThePayload) {
  const shell::Payload payloads[] = {shell::JsonPayload{"{}"},           shell::JsonPayload{"null"},
                                     shell::JsonPayload{R"({"url":5})"}, shell::JsonPayload{"not json"},
                                     shell::BytesPayload{{1, 2}},        shell::BytesPayload{}};
  for (const auto& payload : payloads) EXPECT_EQ(call("cancel_download", payload), "ok null");
}

// After a cancel, the stored sender's receiver sees fired, and a second cancel still answers null
// with nothing to fire.
TEST_F(Dispatcher, CancelDownloadFiresTheStoredSignalOnceAndLeavesTheSlotEmpty) {
  auto [sender, receiver] = platform::signal::make_cancel_signal();
  runtime_->state.get<ActiveDownload>().store(std::move(sender));
  EXPECT_EQ(call("cancel_download"), "ok null");
  EXPECT_EQ(platform::async::block_on(receiver.wait()), platform::signal::CancelOutcome::fired);
  EXPECT_EQ(call("cancel_download"), "ok null") << "a second cancel finds the slot empty";
}

// A download call refused for its arguments never reaches the engine, so the download that holds
// the slot can still be cancelled.
TEST_F(Dispatcher, AFailingDownloadCallLeavesTheEarlierDownloadCancellable) {
  auto [sender, receiver] = platform::signal::make_cancel_signal();
  runtime_->state.get<ActiveDownload>().store(std::move(sender));
  const std::string refused[] = {
      R"({"url":")" + std::string(link) +
          R"(","format":"18","size":5.0,"outputDir":"/tmp","onProgress":"__CHANNEL__:1"})",
      R"({"url":")" + std::string(link) + R"(","format":"18","outputDir":"/tmp","onProgress":"__CHANNEL__:x"})",
  };
  // A float for size is refused as a type error before any download starts.
  EXPECT_EQ(call("download", refused[0]),
            "error invalid args `size` for command `download`: invalid type: floating point `5.0`, expected u64");
  // A channel reference without a number has its own message, without the "invalid args" prefix.
  EXPECT_EQ(call("download", refused[1]),
            R"(error invalid channel reference "__CHANNEL__:x", expected __CHANNEL__:<number>)");
  EXPECT_EQ(call("cancel_download"), "ok null");
  EXPECT_EQ(platform::async::block_on(receiver.wait()), platform::signal::CancelOutcome::fired);
}

TEST_F(Dispatcher, AnInternalFaultStillAnswersTheCallAndIsWrittenToStandardError) {
  // Replaced before any call, so the AppHandle built in start() sees a runtime with no
  // ActiveDownload. The caller gets only internal_fault_text, and the detail goes to standard
  // error.
  runtime_ = std::make_shared<shell::detail::Runtime>();  // without the managed ActiveDownload
  testing::internal::CaptureStderr();
  const auto answer = call("download", R"({"url":")" + std::string(link) +
                                           R"(","format":"18","outputDir":"/tmp","onProgress":"__CHANNEL__:1"})");
  const auto written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, "error " + std::string(kestrel_bay::internal_fault_text));
  EXPECT_NE(written.find("internal fault in command download: state of type kestrel_bay::ytdlp::ActiveDownload is "
                         "not managed\n"),
            std::string::npos)
      << written;
}

// The engine behind the commands, with a fake yt-dlp beside this test.
class DispatcherWithTool : public Dispatcher {
 protected:
  // One FakeTool serves every test in this suite and is created and destroyed once.
  static void SetUpTestSuite() { tool_ = new kb_test::FakeTool; }
  static void TearDownTestSuite() { delete tool_; }
  // temp_ is the TMPDIR for the test, so it must be empty afterwards: a download leaves no work
  // files behind.
  void TearDown() override { EXPECT_EQ(kb_test::folder_entries(temp_.path()), std::vector<std::string>{}); }

  // The format doubles as the fake tool's scenario name, e.g. "save"; progress always goes to
  // channel 1.
  std::string download_args(std::string_view format, std::string_view output_dir) {
    return R"({"url":")" + std::string(link) + R"(","format":")" + std::string(format) + R"(","outputDir":")" +
           std::string(output_dir) + R"(","onProgress":"__CHANNEL__:1"})";
  }

  static inline kb_test::FakeTool* tool_ = nullptr;
  kb_test::ScratchFolder temp_;
  // Declared after temp_ because members are built in declaration order and this one needs temp_'s
  // path.
  kb_test::TmpdirOverride tmpdir_{temp_.path()};
  kb_test::ScratchFolder output_;
};

TEST_F(DispatcherWithTool, DownloadAnswersTheSavedPathAsAJsonString) {
  // The scenario writes a file whose name holds blanks and double quotes into $KB_WORK_DIR, and
  // prints a FILE line naming it.
  tool_->scenario("save",
                  "printf 'media' > \"$KB_WORK_DIR/a \\\"quoted\\\" name.mp4\"\n"
                  "echo \"FILE $KB_WORK_DIR/a \\\"quoted\\\" name.mp4\"\n");
  const std::string folder = output_.path() + "/Видео";
  // The saved path under a non-ASCII folder comes back as a JSON string, its quotes escaped with
  // backslashes, and the file's bytes end up there.
  EXPECT_EQ(call("download", download_args("save", folder)), "ok \"" + folder + "/a \\\"quoted\\\" name.mp4\"");
  EXPECT_EQ(kb_test::read_file(folder + "/a \"quoted\" name.mp4"), "media");
}

TEST_F(DispatcherWithTool, DownloadRejectsWithTheToolsErrorUnchanged) {
  // The tool exits 1 with an "ERROR: " line on stderr; the answer is that line without the prefix.
  tool_->scenario("fail", "echo 'ERROR: [youtube] abc123: Requested format is not available' >&2\nexit 1\n");
  EXPECT_EQ(call("download", download_args("fail", output_.path())),
            "error [youtube] abc123: Requested format is not available");
}

TEST_F(DispatcherWithTool, CancelStopsTheRunningDownloadWhichAnswersNull) {
  // The scenario records its own pid, then waits on a 300 s sleep, so it runs until stopped.
  tool_->scenario("slow", "echo $$ > \"$KB_STATE/slow.pid\"\nsleep 300 &\nwait\n");
  const std::string pid_file = tool_->state_dir() + "/slow.pid";
  // Removes a pid file left by an earlier run so the wait below sees this run's file.
  std::filesystem::remove(pid_file);
  const int slow = start("download", shell::JsonPayload{download_args("slow", output_.path())});
  ASSERT_TRUE(kb_test::wait_for_file(pid_file));
  // The file can exist before the echo finishes, so it is read only once the line ends.
  deliver_until([&] { return kb_test::read_file(pid_file).ends_with('\n'); }, 5s);
  const pid_t tool = std::stoi(kb_test::read_file(pid_file));
  // A refused download in the middle must not disturb the one that is running.
  EXPECT_EQ(call("download", R"({"url":")" + std::string(link) + R"("})"),
            "error invalid args `format` for command `download`: command download missing required key format");
  EXPECT_EQ(call("cancel_download"), "ok null");
  // The cancelled download answers null, not an error.
  EXPECT_EQ(answer(slow), "ok null");
  EXPECT_TRUE(kb_test::group_ends(tool));
  // stop_all with no wait succeeding shows the finished download left no entry behind.
  EXPECT_TRUE(runtime_->state.get<ActiveDownload>().stop_all(0ms)) << "the answered download is no longer listed";
}

}  // namespace
