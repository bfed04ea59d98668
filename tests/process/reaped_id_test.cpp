// No signal reaches a process group whose leader has been reaped: its id may belong to another
// process by then. This test program stands in for the system's killpg and waitpid, to record every
// group signalled and every child reaped, and for posix_spawn, to note an id taken anew.

#include "platform/async_runtime.h"
#include "platform/child_process.h"
#include "platform/collect_output.h"

#include "script_folder.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <future>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex recorded;
std::set<pid_t> reaped;
std::vector<pid_t> signalled_after_reap;
int groups_signalled = 0;

}  // namespace

extern "C" int killpg(pid_t group, int signal) {
  {
    std::lock_guard lock(recorded);
    ++groups_signalled;
    if (reaped.contains(group)) signalled_after_reap.push_back(group);
  }
  return ::kill(-group, signal);
}

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
  const auto result = static_cast<pid_t>(::syscall(SYS_wait4, pid, status, options, nullptr));
  if (result > 0) {
    std::lock_guard lock(recorded);
    reaped.insert(result);
  }
  return result;
}

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  static const auto system_spawn = reinterpret_cast<decltype(&posix_spawn)>(::dlsym(RTLD_NEXT, "posix_spawn"));
  const int error = system_spawn(pid, path, actions, attributes, argv, envp);
  if (error == 0) {
    std::lock_guard lock(recorded);
    reaped.erase(*pid);
  }
  return error;
}

namespace {

using platform::process::Command;
using ReapedIdTest = ScriptFolder;
using namespace std::chrono_literals;

std::vector<pid_t> groups_signalled_after_their_reap() {
  std::lock_guard lock(recorded);
  return signalled_after_reap;
}

TEST_F(ReapedIdTest, AReapedChildsGroupIsNeverSignalled) {
  auto child = Command(script("tool", "exit 0")).spawn();
  ASSERT_TRUE(child.has_value()) << child.error();
  const auto status = platform::async::block_on(child->wait());
  ASSERT_TRUE(status.has_value()) << status.error();
  child->kill_group();
  child = std::unexpected(std::string("dropped"));
  EXPECT_EQ(groups_signalled_after_their_reap(), std::vector<pid_t>{});
}

// Children end in every way — a normal end, a drop while running, a kill — while quitting comes
// in the midst of them: each group is signalled only while its leader is unreaped. Nothing starts
// in this program afterwards, so this runs last.
TEST_F(ReapedIdTest, QuittingAmidEndingChildrenSignalsNoReapedGroup) {
  const auto quick = script("quick", "sleep 0.0$(shuf -i 0-40 -n 1 | xargs printf '%02d')");
  const auto slow = script("slow", "sleep 300");
  std::vector<std::future<std::expected<platform::process::Output, std::string>>> collecting;
  for (int round = 0; round < 40; ++round) {
    collecting.push_back(asio::co_spawn(platform::async::AsyncRuntime::instance().new_strand(),
                                        platform::process::collect_output(Command(quick)), asio::use_future));
    auto dropped = Command(slow).spawn();
    ASSERT_TRUE(dropped.has_value()) << dropped.error();
  }
  auto waiting = Command(slow).spawn();
  ASSERT_TRUE(waiting.has_value()) << waiting.error();
  std::this_thread::sleep_for(20ms);
  platform::process::stop_every_child();
  for (auto& collected : collecting) ASSERT_EQ(collected.wait_for(30s), std::future_status::ready);
  const auto status = platform::async::block_on(waiting->wait());
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(status->signal(), SIGKILL);
  EXPECT_EQ(groups_signalled_after_their_reap(), std::vector<pid_t>{});
  std::lock_guard lock(recorded);
  EXPECT_GT(groups_signalled, 0) << "the stand-in for killpg was not used";
}

}  // namespace
