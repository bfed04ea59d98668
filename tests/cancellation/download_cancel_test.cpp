#include "ytdlp/cancellation.h"
#include "ytdlp/download.h"

#include "download_fixture.h"
#include "platform/async_runtime.h"
#include "support/waiting.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <sstream>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

using kb_test::folder_entries;
using kb_test::live_group_members;
using kb_test::RecordingSink;
using kb_test::wait_for_file;
using kb_test::wait_until_exited;
using kestrel_bay::ytdlp::ActiveDownload;
using kestrel_bay::ytdlp::cancel_download;
using kestrel_bay::ytdlp::DownloadResult;
using kestrel_bay::ytdlp::run_download;
using namespace std::chrono_literals;

constexpr const char* link = "https://youtu.be/abc123";

// A scenario reports through a file in the state folder, written whole under its final name.
std::string report(const std::string& name, const std::string& contents) {
  return "printf '%s' \"" + contents + "\" > \"$KB_STATE/" + name + ".tmp\" && mv \"$KB_STATE/" + name +
         ".tmp\" \"$KB_STATE/" + name + "\"\n";
}

// Reports its own and its grandchild's process ids, then runs until it is killed; the
// grandchild holds both output pipes open, so the tool's side of a race never ends by itself.
std::string endless(const std::string& name) {
  return "sleep 1000 &\n" + report(name, "$$ $!") + "echo 'DL f 1 100'\nwait\n";
}

// Saves a file once the test allows it, by creating "go" in the state folder.
std::string on_go(const std::string& name) {
  return report(name, "$$") + R"(while [ ! -e "$KB_STATE/go" ]; do sleep 0.01; done
printf 'media' > "$KB_WORK_DIR/clip.mp4"
echo "FILE $KB_WORK_DIR/clip.mp4"
)";
}

// A download started on the runtime, on a strand of its own that the test can also use. One that
// has not ended when the handle goes (a check failed on the way) is stopped as quitting stops it,
// with its tool's whole group and its temporary folder.
class StartedDownload {
 public:
  StartedDownload(const std::string& format, const std::string& output_dir, RecordingSink& sink, ActiveDownload& active)
      : strand_(platform::async::AsyncRuntime::instance().new_strand()), active_(active) {
    auto done = std::make_shared<std::promise<DownloadResult>>();
    result_ = done->get_future();
    asio::co_spawn(
        strand_, run_download(link, format, std::nullopt, output_dir, sink, active),
        asio::bind_cancellation_slot(cancel_.slot(), [done](std::exception_ptr error, DownloadResult result) {
          if (error) done->set_exception(error);
          else done->set_value(std::move(result));
        }));
  }

  StartedDownload(const StartedDownload&) = delete;
  StartedDownload& operator=(const StartedDownload&) = delete;
  ~StartedDownload() {
    if (!result_.valid() || ended_within(0ms)) return;
    active_.stop_all(10s);
    ended_within(10s);
  }

  DownloadResult result() { return result_.get(); }
  bool ended_within(std::chrono::milliseconds time) { return result_.wait_for(time) == std::future_status::ready; }
  asio::strand<asio::io_context::executor_type>& strand() { return strand_; }
  // Cancels the task itself, as dropping it would.
  void drop() {
    asio::post(strand_, [this] { cancel_.emit(asio::cancellation_type::terminal); });
  }

 private:
  asio::strand<asio::io_context::executor_type> strand_;
  asio::cancellation_signal cancel_;
  std::future<DownloadResult> result_;
  ActiveDownload& active_;
};

struct Pids {
  pid_t tool;
  pid_t grandchild;
};

class DownloadCancelTest : public kb_test::DownloadFixture {
 protected:
  static void SetUpTestSuite() {
    DownloadFixture::SetUpTestSuite();
    tool_->scenario("endless_a", endless("a"));
    tool_->scenario("endless_b", endless("b"));
    tool_->scenario("on_go", on_go("on_go"));
    tool_->scenario("quick", "printf 'media' > \"$KB_WORK_DIR/quick.mp4\"\necho \"FILE $KB_WORK_DIR/quick.mp4\"\n");
  }
  void SetUp() override {
    for (const auto& name : folder_entries(tool_->state_dir()))
      std::filesystem::remove(tool_->state_dir() + "/" + name);
  }
  Pids started(const std::string& report) {
    const std::string path = tool_->state_dir() + "/" + report;
    EXPECT_TRUE(wait_for_file(path)) << report;
    Pids pids{};
    std::istringstream(kb_test::read_file(path)) >> pids.tool >> pids.grandchild;
    return pids;
  }

  // SIGKILL reaches every process of the group at once, but they leave a moment later.
  static bool group_gone(pid_t group) {
    return kb_test::eventually([&] { return live_group_members(group).empty(); }, 5s, 1ms);
  }

  // Once the tool has reported, its group is the tool and the grandchild alone: the `mv` of its
  // report may still be on its way out.
  static bool only_tool_and_grandchild(const Pids& pids) {
    std::vector<pid_t> expected{pids.tool, pids.grandchild};
    std::ranges::sort(expected);
    return kb_test::eventually(
        [&] {
          auto members = live_group_members(pids.tool);
          std::ranges::sort(members);
          return members == expected;
        },
        5s, 1ms);
  }

  DownloadResult run_quick() {
    return platform::async::block_on(run_download(link, "quick", std::nullopt, output_.path(), sink_, active_));
  }
};

TEST_F(DownloadCancelTest, ACancelWhileTheToolRunsKillsItsWholeGroupAndAnswersNull) {
  StartedDownload download("endless_a", output_.path(), sink_, active_);
  const Pids pids = started("a");
  ASSERT_TRUE(only_tool_and_grandchild(pids));
  cancel_download(active_);
  const auto result = download.result();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_TRUE(group_gone(pids.tool));
  EXPECT_EQ(folder_entries(output_.path()), std::vector<std::string>{});
}

TEST_F(DownloadCancelTest, CancelsBeforeTheStoreOrAfterTheEndChangeNothing) {
  cancel_download(active_);
  cancel_download(active_);
  const auto first = run_quick();
  ASSERT_TRUE(first && *first) << (first ? "cancelled" : first.error());
  cancel_download(active_);
  cancel_download(active_);
  EXPECT_EQ(kb_test::read_file(**first), "media");
  const auto second = run_quick();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(*second, output_.path() + "/quick (1).mp4");
}

TEST_F(DownloadCancelTest, ACancelStopsTheLatestDownloadOnly) {
  StartedDownload a("on_go", output_.path(), sink_, active_);
  started("on_go");
  StartedDownload b("endless_b", output_.path(), sink_, active_);
  const Pids b_pids = started("b");
  cancel_download(active_);
  const auto b_result = b.result();
  ASSERT_TRUE(b_result);
  EXPECT_EQ(*b_result, std::nullopt);
  EXPECT_TRUE(group_gone(b_pids.tool));

  EXPECT_FALSE(a.ended_within(50ms));
  kb_test::write_file(tool_->state_dir() + "/go", "");
  const auto a_result = a.result();
  ASSERT_TRUE(a_result && *a_result) << (a_result ? "cancelled" : a_result.error());
  EXPECT_EQ(*a_result, output_.path() + "/clip.mp4");
}

// Quitting stops the latest download and one that it put out of the cancel's reach alike: each
// with its tool's whole group, and neither leaves a temporary folder once quitting is done.
TEST_F(DownloadCancelTest, QuittingStopsEveryDownloadAlsoOnePushedOutOfTheSlot) {
  StartedDownload pushed_out("endless_a", output_.path(), sink_, active_);
  const Pids a = started("a");
  StartedDownload latest("endless_b", output_.path(), sink_, active_);
  const Pids b = started("b");
  ASSERT_TRUE(only_tool_and_grandchild(a));

  EXPECT_TRUE(active_.stop_all(10s));
  EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{});
  for (auto* download : {&pushed_out, &latest}) {
    const auto result = download->result();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, std::nullopt);
  }
  EXPECT_TRUE(group_gone(a.tool));
  EXPECT_TRUE(group_gone(b.tool));

  const auto after = run_quick();
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, std::nullopt) << "a download that starts while quitting starts nothing";
  EXPECT_EQ(folder_entries(output_.path()), std::vector<std::string>{});
}

// The finished file is being copied to another volume when quitting begins, once bytes of it
// have been written (the copy takes far longer than that). Nothing may stand under the file's
// name before it is whole, and quitting ends the copy: no part of it under any name, no temporary
// folder.
TEST_F(DownloadCancelTest, QuittingWhileTheFileIsCopiedLeavesNoPartOfItAndNoTemporaryFolder) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  kb_test::ScratchFolder shm_temp("/dev/shm");
  kb_test::TmpdirOverride on_shm(shm_temp.path());
  // Sparse: it costs the memory-backed folder nothing, yet the copy writes every byte.
  tool_->scenario("big", "truncate -s 1G \"$KB_WORK_DIR/big.mp4\"\necho \"FILE $KB_WORK_DIR/big.mp4\"\n");
  StartedDownload download("big", output_.path(), sink_, active_);
  ASSERT_TRUE(
      kb_test::eventually([&] { return kb_test::written_into_folder(::getpid(), output_.path()) > 0; }, 60s, 1ms));
  const auto while_copying = folder_entries(output_.path());
  EXPECT_TRUE(active_.stop_all(10s));
  EXPECT_EQ(std::ranges::count(while_copying, "big.mp4"), 0) << "the file stood under its name before it was whole";
  const auto result = download.result();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(folder_entries(output_.path()), std::vector<std::string>{});
  EXPECT_EQ(folder_entries(shm_temp.path()), std::vector<std::string>{});
}

// The cancel comes as soon as the temporary folder appears, after the store and, most times,
// before the tool has started: it must not be lost on the way to the race.
TEST_F(DownloadCancelTest, ACancelBeforeTheToolStartsTakesEffectAtTheRace) {
  for (int round = 0; round < 5; ++round) {
    SetUp();
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, temp_.path().c_str(), IN_CREATE), 0);
    std::thread canceller([this, watch] {
      alignas(inotify_event) char events[4096];
      (void)!::read(watch, events, sizeof events);
      cancel_download(active_);
    });
    StartedDownload download("endless_a", output_.path(), sink_, active_);
    const auto result = download.result();
    canceller.join();
    ::close(watch);
    EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    // The tool may not have come as far as reporting itself: its group is then long gone.
    if (std::filesystem::exists(tool_->state_dir() + "/a")) {
      EXPECT_TRUE(group_gone(started("a").tool));
    }
  }
}

// The signal fires while the tool is still running, but the task gets to look only after
// the tool has closed its output and exited: the tool's side is looked at first and wins.
TEST_F(DownloadCancelTest, AToolThatHasFinishedWhenTheTaskWakesWinsOverTheSignal) {
  tool_->scenario("closes_then_exits", R"(
printf 'media' > "$KB_WORK_DIR/clip.mp4"
echo "FILE $KB_WORK_DIR/clip.mp4"
exec >&- 2>&-
)" + report("closed", "$$") + R"(while [ ! -e "$KB_STATE/go" ]; do sleep 0.01; done
)");
  StartedDownload download("closes_then_exits", output_.path(), sink_, active_);
  ASSERT_TRUE(wait_for_file(tool_->state_dir() + "/closed"));
  const pid_t tool = std::stoi(kb_test::read_file(tool_->state_dir() + "/closed"));
  std::promise<void> held;
  // While this runs on the download's strand, its task cannot wake.
  asio::post(download.strand(), [&] {
    cancel_download(active_);
    kb_test::write_file(tool_->state_dir() + "/go", "");
    wait_until_exited(tool);
    held.set_value();
  });
  held.get_future().get();
  const auto result = download.result();
  ASSERT_TRUE(result && *result) << (result ? "cancelled" : result.error());
  EXPECT_EQ(*result, output_.path() + "/clip.mp4");
}

// The tool has closed its output but not yet exited, as a real one does in its last moments: a
// cancel then is still a stop, answered as one, and ends the tool's whole group.
TEST_F(DownloadCancelTest, ACancelAfterTheToolClosedItsOutputButBeforeItExitedIsAStop) {
  tool_->scenario("closes_then_waits", R"(
sleep 1000 >/dev/null 2>&1 &
exec >&- 2>&-
)" + report("closed", "$$ $!") + R"(while [ ! -e "$KB_STATE/go" ]; do sleep 0.01; done
)");
  StartedDownload download("closes_then_waits", output_.path(), sink_, active_);
  const Pids pids = started("closed");
  // Time for the run to see both streams end.
  std::this_thread::sleep_for(100ms);
  cancel_download(active_);
  const auto result = download.result();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_TRUE(group_gone(pids.tool));
  EXPECT_FALSE(kb_test::is_alive(pids.grandchild));
}

// Killed processes may still finish creating an entry while the folder is being removed.
TEST_F(DownloadCancelTest, ToolsBusyCreatingFilesLeaveNoTemporaryFolderWhenCancelled) {
  tool_->scenario("churn", R"(
(j=0; while :; do : > "$KB_WORK_DIR/g$j"; j=$((j+1)); done) &
)" + report("churning", "$$") + R"(i=0
while :; do : > "$KB_WORK_DIR/f$i"; i=$((i+1)); done
)");
  for (int round = 0; round < 40; ++round) {
    SetUp();
    StartedDownload download("churn", output_.path(), sink_, active_);
    const pid_t tool = started("churning").tool;
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
    cancel_download(active_);
    const auto result = download.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    ASSERT_EQ(folder_entries(temp_.path()), std::vector<std::string>{}) << "round " << round;
    EXPECT_TRUE(group_gone(tool));
  }
}

// Dropping the tool's handle ends its whole group, as every end of the tool does.
TEST_F(DownloadCancelTest, ADroppedTaskReleasesTheToolsGroupAndTheTemporaryFolder) {
  StartedDownload download("endless_a", output_.path(), sink_, active_);
  const Pids pids = started("a");
  download.drop();
  EXPECT_THROW(download.result(), std::system_error);
  EXPECT_TRUE(group_gone(pids.tool));
  cancel_download(active_);
}

}  // namespace
