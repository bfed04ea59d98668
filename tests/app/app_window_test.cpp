// The application in its real window. Each test installs a copy of the built program in a folder
// of its own, with a fake yt-dlp script beside it (where the program looks for its tools), starts
// it on a private desktop and drives it through its page.

#include "app_context.h"
#include "app_session.h"
#include "window_size.h"
#include "x_display.h"

#include "fake_tool.h"
#include "support/waiting.h"
#include "shell/serving.h"
#include "ytdlp/answer_reader.h"
#include "ytdlp/messages.h"
#include "ytdlp/offered_choices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* link = "https://www.youtube.com/watch?v=abc123";

// A fake yt-dlp: the value after --paths is the download's temporary folder.
constexpr const char* tool_prologue = R"(#!/bin/sh
previous=
for argument in "$@"; do
  [ "$previous" = --paths ] && work=$argument
  previous=$argument
done
)";

class AppWindow : public testing::Test {
 protected:
  // Installs the program with the fake tool and starts it; its temporary folders go to tmp_.
  void start(const std::string& tool_body) {
    fs::create_directories(folder_);
    fs::create_directories(tmp_);
    fs::copy_file(KESTREL_BAY_EXECUTABLE, folder_ + "/kestrel-bay");
    kb_test::write_executable(folder_ + "/yt-dlp", tool_prologue + tool_body);
    app_ = std::make_unique<e2e::AppSession>(desktop_, std::vector<std::string>{folder_ + "/kestrel-bay"},
                                             std::map<std::string, std::string>{{"TMPDIR", tmp_}});
  }

  std::string evaluate(std::string_view js) { return app_->evaluate(js); }
  std::string call(std::string_view command, std::string_view args = "{}") { return app_->call(command, args); }
  // Starts a download whose progress messages the page collects in window.seen and whose answer it
  // keeps in window.answer.
  void start_download(std::string_view format) {
    evaluate(R"((() => {
      window.seen = [];
      const channel = new __SHELL__.core.Channel((message) => seen.push(message));
      channel.onend = () => seen.push('end');
      window.answer = __SHELL__.core.invoke('download', { url: ')" +
             std::string(link) + "', format: '" + std::string(format) + "', size: null, outputDir: '" + output_ +
             R"(', onProgress: channel })
        .then((ok) => ({ ok }), (error) => ({ error }));
    })())");
  }
  // The fake tool's process (and group) id, once it has written it.
  pid_t tool_pid() const {
    std::string written;
    const auto whole = [&] { return (written = kb_test::read_file(folder_ + "/tool.pid")).ends_with('\n'); };
    if (!kb_test::eventually(whole, 20s, 10ms)) throw std::runtime_error("the tool did not start");
    return std::stoi(written);
  }

  std::shared_ptr<e2e::VirtualDesktop> desktop_ = std::make_shared<e2e::VirtualDesktop>();
  std::string folder_ = desktop_->root() + "/installed";
  std::string tmp_ = desktop_->root() + "/tmp";
  std::string output_ = desktop_->home() + "/Видео";
  std::unique_ptr<e2e::AppSession> app_;
};

TEST_F(AppWindow, ServesItsPageUnderThePolicyAndChecksPluginCommands) {
  start("exit 1\n");
  EXPECT_EQ(evaluate("location.href"), "\"kb://localhost/index.html\"");
  EXPECT_EQ(evaluate("document.title"), "\"Kestrel Bay\"");
  // The page may connect to the command bridge only: the fetch of its own script is refused, and
  // the violation report carries the policy.
  const auto policy = shell::page_security_policy(
      kestrel_bay::compiled_app_context(kestrel_bay::compiled_page_assets()), "/index.html");
  EXPECT_EQ(evaluate(R"(Promise.all([
      new Promise((resolve) => document.addEventListener('securitypolicyviolation',
        (e) => resolve([e.violatedDirective, e.originalPolicy]), { once: true })),
      fetch('/app.js').then((response) => 'fetched with status ' + response.status, () => 'refused'),
    ]))"),
            "[[\"connect-src\",\"" + policy + "\"],\"refused\"]");
  EXPECT_EQ(evaluate("__SHELL__.app.getVersion()"), "\"1.2026.320\"");
  EXPECT_EQ(call("plugin:app|exit"), R"({"error":"Command plugin:app|exit not allowed by ACL"})");
  EXPECT_EQ(call("fetch_video "), R"({"error":"Command fetch_video  not found"})");
  EXPECT_EQ(call("cancel_download"), R"({"ok":null})");
}

TEST_F(AppWindow, RefusesCallsWithoutThePerLaunchKey) {
  start("exit 1\n");
  // The key stays in the bridge's closure; it shows in the options the bridge hands to fetch,
  // whose reading of them also looks at members they lack through Object.prototype.
  const std::string presented = evaluate(R"(new Promise((resolve) => {
      Object.defineProperty(Object.prototype, 'cache', { configurable: true, get() {
        if (this.headers && 'Shell-Invoke-Key' in this.headers) {
          delete Object.prototype.cache;
          resolve(this.headers['Shell-Invoke-Key']);
        }
        return undefined;
      } });
      __SHELL__.core.invoke('cancel_download');
    }))");
  ASSERT_GT(presented.size(), 4u) << presented;
  const std::string key = presented.substr(1, presented.size() - 2);
  for (const std::string& headers :
       {std::string("{}"), std::string("{ 'Shell-Invoke-Key': '' }"),
        "{ 'Shell-Invoke-Key': '" + key.substr(0, key.size() - 1) + "' }", "{ 'Shell-Invoke-Key': '" + key + "0' }",
        std::string("{ 'Shell-Invoke-Key': '00000000000000000000000000000000' }")}) {
    EXPECT_EQ(evaluate("fetch('ipc://localhost/cancel_download', { method: 'POST', body: '{}', headers: " + headers +
                       " }).then(async (r) => [r.status, await r.text()])"),
              R"([403,"call refused: wrong or missing invoke key"])")
        << headers;
  }
  EXPECT_EQ(evaluate("fetch('ipc://localhost/cancel_download', { method: 'POST', body: '{}', headers: "
                     "{ 'Shell-Invoke-Key': '" +
                     key + "' } }).then(async (r) => [r.status, await r.text()])"),
            R"([200,"null"])")
      << "the key read from the bridge is the key";
  EXPECT_EQ(evaluate("window.__SHELL_IPC__.invoke('cancel_download', {})"), "null");
}

TEST_F(AppWindow, FetchVideoAnswersTheVideoInfo) {
  const std::string answer =
      R"({"id":"abc123","title":"Кестрел \"Бэй\" — live","thumbnail":"https://i.ytimg.com/vi/abc123/hq.jpg",)"
      R"("duration":213.5,"formats":[)"
      R"({"format_id":"140","ext":"m4a","protocol":"https","vcodec":"none","acodec":"mp4a.40.2","abr":129.5,"filesize":3456789},)"
      R"({"format_id":"137","ext":"mp4","protocol":"https","vcodec":"avc1.640028","acodec":"none","height":1080,"fps":30,"tbr":4400.1,"filesize":80000000},)"
      R"({"format_id":"136","ext":"mp4","protocol":"https","vcodec":"avc1.4d401f","acodec":"none","height":720,"fps":30,"tbr":2200.7,"filesize_approx":40000000}]})";
  kb_test::write_file(desktop_->root() + "/answer.json", answer);
  start(
      "case \"$*\" in\n"
      "  *--dump-single-json*unavailable*) echo 'ERROR: [youtube] unavailable: Video unavailable' >&2; exit 1 ;;\n"
      "  *--dump-single-json*) cat '" +
      desktop_->root() +
      "/answer.json' ;;\n"
      "esac\n");
  auto info = kestrel_bay::ytdlp::video_info_from(*kestrel_bay::ytdlp::read_info(answer));
  ASSERT_TRUE(info) << info.error();
  ASSERT_FALSE(info->choices.video_audio.empty());
  EXPECT_EQ(call("fetch_video", "{ url: '" + std::string(link) + "' }"),
            R"({"ok":)" + kestrel_bay::ytdlp::write_video_info(*info) + "}");
  EXPECT_EQ(call("fetch_video", "{ url: 'https://www.youtube.com/watch?v=unavailable' }"),
            R"({"error":"[youtube] unavailable: Video unavailable"})");
}

TEST_F(AppWindow, DownloadDeliversProgressInOrderThenThePath) {
  start(R"(echo "DL 137 250 1000"; sleep 0.2
echo "DL 137 500 1000"; sleep 0.2
echo "DL 137 1000 1000"; sleep 0.3
echo "PP Merger started" >&2; sleep 0.3
printf 'media bytes' > "$work/Клип [abc123].mp4"
echo "FILE $work/Клип [abc123].mp4"
)");
  start_download("137+140");
  app_->wait_until("seen.includes('end')");
  const std::string path = output_ + "/Клип [abc123].mp4";
  EXPECT_EQ(evaluate("answer"), R"({"ok":")" + path + R"("})");
  EXPECT_EQ(evaluate("seen"), R"([{"stage":"downloading","percent":25},{"stage":"downloading","percent":50},)"
                              R"({"stage":"downloading","percent":100},{"stage":"merging"},"end"])");
  EXPECT_EQ(kb_test::read_file(path), "media bytes");
  EXPECT_EQ(kb_test::folder_entries(tmp_), std::vector<std::string>{});
}

// The tool leads a process group with a child of its own, as yt-dlp does with ffmpeg.
constexpr const char* slow_tool = R"(sleep 300 &
echo "DL 137 100 1000"
echo $$ > "$(dirname "$0")/tool.pid"
wait
)";

TEST_F(AppWindow, CancelStopsTheDownloadAndEveryProcessOfItsTool) {
  start(slow_tool);
  start_download("137+140");
  const pid_t tool = tool_pid();
  ASSERT_FALSE(kb_test::live_group_members(tool).empty());
  EXPECT_EQ(call("cancel_download"), R"({"ok":null})");
  EXPECT_EQ(evaluate("answer"), R"({"ok":null})");
  EXPECT_TRUE(kb_test::group_ends(tool));
  EXPECT_EQ(kb_test::folder_entries(tmp_), std::vector<std::string>{});
  EXPECT_TRUE(!fs::exists(output_) || fs::is_empty(output_)) << "nothing was saved";
}

TEST_F(AppWindow, QuittingStopsARunningDownload) {
  start(slow_tool);
  start_download("137+140");
  const pid_t tool = tool_pid();
  e2e::XDisplay(desktop_->display()).press("Kestrel Bay", {"Control_L", "q"});
  EXPECT_EQ(app_->wait_for_exit(30s), 0) << app_->log();
  EXPECT_TRUE(kb_test::group_ends(tool));
  EXPECT_EQ(kb_test::folder_entries(tmp_), std::vector<std::string>{});
}

// A download that a later one put out of the cancel's reach is stopped on quitting all the same,
// with every process of its tool.
TEST_F(AppWindow, QuittingAlsoStopsADownloadThatALaterOnePushedOut) {
  start(slow_tool);
  start_download("137+140");
  const pid_t pushed_out = tool_pid();
  fs::remove(folder_ + "/tool.pid");
  start_download("137+140");
  const pid_t latest = tool_pid();
  ASSERT_NE(pushed_out, latest);
  e2e::XDisplay(desktop_->display()).press("Kestrel Bay", {"Control_L", "q"});
  EXPECT_EQ(app_->wait_for_exit(30s), 0) << app_->log();
  EXPECT_TRUE(kb_test::group_ends(pushed_out));
  EXPECT_TRUE(kb_test::group_ends(latest));
  EXPECT_EQ(kb_test::folder_entries(tmp_), std::vector<std::string>{});
}

// What a page registers with the shell (an event listener, a progress channel) belongs to it: a
// reload replaces the page, the new one numbers its callbacks from 1 again, and the old page's
// download, which nobody can follow or cancel any more, is stopped with every process of its tool.
TEST_F(AppWindow, AReloadStopsTheOldPagesDownloadAndDropsWhatItRegistered) {
  start(slow_tool);
  // Once the folder is shown the page has registered its own callback (the deep-link listener), so
  // both pages number the ones below alike.
  const auto ready = "document.getElementById('folder').textContent !== ''";
  app_->wait_until(ready);
  evaluate("__SHELL__.event.listen('ping', () => {}).then(() => true)");
  start_download("137+140");
  const pid_t tool = tool_pid();
  ASSERT_FALSE(kb_test::live_group_members(tool).empty());
  ASSERT_FALSE(kb_test::folder_entries(tmp_).empty()) << "the download works in a temporary folder";

  app_->reload();
  app_->wait_until(ready);
  EXPECT_TRUE(kb_test::eventually([&] { return kb_test::live_group_members(tool).empty(); }, 10s, 20ms))
      << "the old page's download is stopped";
  EXPECT_TRUE(kb_test::eventually([&] { return kb_test::folder_entries(tmp_).empty(); }, 10s, 20ms))
      << "its temporary folder is removed";

  // The new page's listener takes the old one's number, and spare callbacks the numbers after it
  // (the old download's channel among them): each catches what still reached the old page's.
  evaluate(R"((async () => {
    window.pings = 0;
    window.stray = [];
    await __SHELL__.event.listen('ping', () => { pings += 1; });
    for (let i = 0; i < 10; i++) {
      const id = __SHELL_IPC__.callback((value) => stray.push([id, value]));
    }
    await __SHELL__.event.emit('ping', 1);
  })())");
  app_->wait_until("pings >= 1");
  // A later download's channel comes after anything the old one sent: once its end is seen, any
  // stray message has come in.
  fs::remove(folder_ + "/tool.pid");
  start_download("137+140");
  const pid_t later = tool_pid();
  EXPECT_EQ(call("cancel_download"), R"({"ok":null})") << "a download of the new page can be cancelled";
  EXPECT_EQ(evaluate("answer"), R"({"ok":null})");
  app_->wait_until("seen.includes('end')");
  EXPECT_EQ(evaluate("pings"), "1") << "one emit reaches the new page's handler once";
  EXPECT_EQ(evaluate("stray"), "[]");
  EXPECT_TRUE(kb_test::eventually([&] { return kb_test::live_group_members(later).empty(); }, 10s, 20ms));
}

// A termination signal (logging out, shutting down, Ctrl-C in the terminal that started it)
// quits as the Quit action does: the download stops with every process of its tool, its temporary
// folder goes, and the program exits with the status of a normal quit.
TEST_F(AppWindow, ATerminationSignalQuitsAndStopsARunningDownload) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(folder_ + "/tool.pid");
    start(slow_tool);
    start_download("137+140");
    const pid_t tool = tool_pid();
    ASSERT_FALSE(kb_test::live_group_members(tool).empty());
    app_->signal(signal);
    EXPECT_EQ(app_->wait_for_exit(30s), 0) << app_->log();
    EXPECT_TRUE(kb_test::eventually([&] { return kb_test::live_group_members(tool).empty(); }, 10s, 10ms));
    EXPECT_EQ(kb_test::folder_entries(tmp_), std::vector<std::string>{});
    app_.reset();
    fs::remove_all(folder_);
  }
}

// The tool has closed its output and is about to exit, as a real one is in its last moments: a
// cancel then still answers as a cancel, and ends every process of the tool.
TEST_F(AppWindow, ACancelWhileTheToolEndsIsACancel) {
  start(R"(sleep 300 >/dev/null 2>&1 &
exec >&- 2>&-
echo $$ > "$(dirname "$0")/tool.pid"
while [ ! -e "$(dirname "$0")/go" ]; do sleep 0.01; done
)");
  start_download("137+140");
  const pid_t tool = tool_pid();
  // Time for the program to see both streams end.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(call("cancel_download"), R"({"ok":null})");
  EXPECT_EQ(evaluate("answer"), R"({"ok":null})");
  EXPECT_TRUE(kb_test::group_ends(tool));
  EXPECT_EQ(kb_test::folder_entries(tmp_), std::vector<std::string>{});
}

// A process that the tool started and left behind, holding none of its output (ffmpeg still
// merging when yt-dlp dies), goes when the probe or the download ends, however it ended.
TEST_F(AppWindow, NothingAToolStartedOutlivesItsProbeOrItsDownload) {
  start(R"(sleep 300 >/dev/null 2>&1 &
echo $! > "$(dirname "$0")/left.pid"
if [ -n "$work" ]; then
  printf 'media' > "$work/clip.mp4"
  echo "FILE $work/clip.mp4"
else
  echo 'ERROR: Video unavailable' >&2
  exit 1
fi
)");
  const auto left_behind = [&] { return std::stoi(kb_test::read_file(folder_ + "/left.pid")); };
  EXPECT_EQ(call("fetch_video", "{ url: '" + std::string(link) + "' }"), R"({"error":"Video unavailable"})");
  const pid_t by_probe = left_behind();
  EXPECT_TRUE(kb_test::eventually([&] { return !kb_test::is_alive(by_probe); }, 10s, 10ms)) << "left by the probe";
  ::kill(by_probe, SIGKILL);

  start_download("137+140");
  EXPECT_EQ(evaluate("answer"), R"({"ok":")" + output_ + R"(/clip.mp4"})");
  const pid_t by_download = left_behind();
  EXPECT_TRUE(kb_test::eventually([&] { return !kb_test::is_alive(by_download); }, 10s, 10ms))
      << "left by the download";
  ::kill(by_download, SIGKILL);
}

// A probe whose tool is slow to answer: quitting leaves no tool running.
TEST_F(AppWindow, QuittingStopsTheToolOfARunningProbe) {
  start(R"(sleep 300 &
echo $$ > "$(dirname "$0")/tool.pid"
wait
)");
  evaluate("window.probing = __SHELL__.core.invoke('fetch_video', { url: '" + std::string(link) + "' }), 0");
  const pid_t tool = tool_pid();
  ASSERT_EQ(kb_test::live_group_members(tool).size(), 2u);
  e2e::XDisplay(desktop_->display()).press("Kestrel Bay", {"Control_L", "q"});
  EXPECT_EQ(app_->wait_for_exit(30s), 0) << app_->log();
  EXPECT_TRUE(kb_test::eventually([&] { return kb_test::live_group_members(tool).empty(); }, 10s, 10ms));
}

// The window's process holds descriptors of its own that do not close on exec (WebKit's among
// them); the tool gets none of them, only its standard three.
TEST_F(AppWindow, TheToolGetsNoDescriptorOfTheWindowsProcess) {
  start(R"(ls -1 /proc/self/fd > "$(dirname "$0")/descriptors"
exit 1
)");
  EXPECT_EQ(call("fetch_video", "{ url: '" + std::string(link) + "' }"), R"({"error":"yt-dlp завершился с ошибкой."})");
  // ls holds the folder it lists as its fourth.
  EXPECT_EQ(kb_test::read_file(folder_ + "/descriptors"), "0\n1\n2\n3\n");
}

// The page has the window's configured size to itself under either window system: under Wayland the
// title bar that GTK draws inside the window comes on top of it.
class AppWindowSize : public testing::TestWithParam<e2e::WindowSystem> {};

TEST_P(AppWindowSize, ThePageOpensAt1320x780AndTheWindowKeepsItAtLeast1260x660) {
  e2e::AppSession app(std::make_shared<e2e::VirtualDesktop>(GetParam()), {KESTREL_BAY_EXECUTABLE});
  EXPECT_EQ(app.evaluate("[innerWidth, innerHeight]"), "[1320,780]");
  EXPECT_EQ(e2e::minimum_content_size(app, "Kestrel Bay"), (e2e::Size{1260, 660}));
}

INSTANTIATE_TEST_SUITE_P(WindowSystems, AppWindowSize,
                         testing::Values(e2e::WindowSystem::x11, e2e::WindowSystem::wayland),
                         testing::PrintToStringParamName());

}  // namespace
