// The download driver, a program without a window, quits on a termination signal as the
// application does.

#include "support/files.h"
#include "support/processes.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The driver looks for its tools beside itself; the stand-in reports its id and waits with a
// process of its own in its group, as yt-dlp does with ffmpeg.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_);
    fs::copy_file(KB_DOWNLOAD_DRIVER, folder_ + "/download");
    kb_test::write_executable(folder_ + "/yt-dlp",
                              "#!/bin/sh\nsleep 300 &\necho $$ > \"$(dirname \"$0\")/tool.pid\"\n"
                              "echo 'DL f 10 100'\nwait\n");
  }

  // Starts the driver with its temporary folders in tmpdir and its output in a file.
  pid_t start(const std::string& tmpdir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ + "/answer").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment{"TMPDIR=" + tmpdir};
    for (char** variable = environ; *variable; ++variable)
      if (!std::string_view(*variable).starts_with("TMPDIR=")) environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{folder_ + "/download", "https://youtu.be/abc123", "18", "null", folder_ + "/out"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  kb_test::ScratchFolder scratch_;
  std::string folder_ = scratch_.path();
  std::string tmp_ = folder_ + "/tmp";
};

TEST_F(DriverTest, ATerminationSignalStopsTheDownloadAndEveryProcessOfItsTool) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(folder_ + "/tool.pid");
    const pid_t driver = start(tmp_);
    std::string written;
    ASSERT_TRUE(kb_test::eventually(
        [&] { return (written = kb_test::read_file(folder_ + "/tool.pid")).ends_with('\n'); }, 20s, 10ms));
    const pid_t tool = std::stoi(written);
    ASSERT_TRUE(kb_test::eventually([&] { return kb_test::live_group_members(tool).size() == 2; }, 20s, 10ms));

    ::kill(driver, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(driver, &status, 0), driver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(kb_test::read_file(folder_ + "/answer").ends_with("null\n")) << kb_test::read_file(folder_ + "/answer");
    EXPECT_TRUE(kb_test::eventually([&] { return kb_test::live_group_members(tool).empty(); }, 10s, 10ms));
    EXPECT_EQ(kb_test::folder_entries(tmp_), std::vector<std::string>{});
    ::killpg(tool, SIGKILL);
  }
}

// A signal may come at any moment, also while the driver ends: it quits cleanly, answers null or the
// saved path, and never dies of the signal's handling. Every other run, the tool starts a process
// outside its group that sends SIGTERM to the driver after a random moment, from the tool's start
// to past the end; in the others the signal comes as soon as the answer is written, while the
// driver is ending.
TEST_F(DriverTest, ASignalAtAnyMomentOfTheEndQuitsCleanly) {
  kb_test::write_executable(folder_ + "/yt-dlp", R"(#!/bin/sh
work=$(eval echo "\${$(($#-1))}")
if [ -e "$(dirname "$0")/at_random" ]; then
  setsid sh -c "sleep 0.0$(shuf -i 0-60 -n 1 | xargs printf '%02d'); kill -TERM $PPID" &
fi
printf 'media' > "$work/clip.mp4"
echo "FILE $work/clip.mp4"
)");
  const std::string answer_path = folder_ + "/answer";
  for (int run = 0; run < 100; ++run) {
    const bool at_random = run % 2 == 0;
    if (at_random) kb_test::write_file(folder_ + "/at_random", "");
    else fs::remove(folder_ + "/at_random");
    kb_test::write_file(answer_path, "");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, answer_path.c_str(), IN_MODIFY), 0);
    const pid_t driver = start(tmp_);
    // The driver's start truncates the file, which counts as a change too.
    while (!at_random && !kb_test::read_file(answer_path).ends_with('\n')) {
      alignas(inotify_event) char events[4096];
      ASSERT_GT(::read(watch, events, sizeof events), 0);
    }
    if (!at_random) ::kill(driver, SIGTERM);
    ::close(watch);
    int status = 0;
    ASSERT_EQ(::waitpid(driver, &status, 0), driver);
    const std::string answer = kb_test::read_file(answer_path);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ", wait status " << status << "\n"
                                                               << answer;
    EXPECT_TRUE(answer.ends_with("null\n") || answer.ends_with("clip.mp4\n")) << answer;
    EXPECT_EQ(kb_test::folder_entries(tmp_), std::vector<std::string>{}) << "run " << run;
    // A signal before the save leaves no output folder at all.
    fs::remove_all(folder_ + "/out");
  }
}

// Killed while it copies the finished file to another volume, the driver leaves no part of the
// file in the output folder, and no temporary folder: that went before the copy began.
TEST_F(DriverTest, AKillDuringTheCopyToAnotherVolumeLeavesNothingBehind) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  kb_test::ScratchFolder shm_temp("/dev/shm");
  // Sparse: it costs the memory-backed folder nothing, yet the copy writes every byte.
  kb_test::write_executable(folder_ + "/yt-dlp",
                            "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --paths ] && work=$2; shift; done\n"
                            "truncate -s 4G \"$work/big.mp4\"\necho \"FILE $work/big.mp4\"\n");
  const std::string output = folder_ + "/out";
  const pid_t driver = start(shm_temp.path());
  const bool copying = kb_test::eventually([&] { return kb_test::written_into_folder(driver, output) > 0; }, 60s, 1ms);
  ::kill(driver, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(driver, &status, 0), driver);
  ASSERT_TRUE(copying) << kb_test::read_file(folder_ + "/answer");
  EXPECT_EQ(kb_test::folder_entries(output), std::vector<std::string>{});
  EXPECT_EQ(kb_test::folder_entries(shm_temp.path()), std::vector<std::string>{});
}

}  // namespace
