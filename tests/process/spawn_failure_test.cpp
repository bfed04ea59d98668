// A child whose hand-over to the runtime fails. The runtime takes a descriptor by registering it
// with its event queue; this test program stands in for that system call, so that one chosen
// registration fails as it would when the system's limit on watched descriptors is reached.

#include "platform/async_runtime.h"
#include "platform/child_process.h"

#include "script_folder.h"
#include "support/processes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string_view>
#include <thread>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Counts down the registrations still allowed; -1 lets every one through.
std::atomic<int> registrations_before_failure{-1};

// A child's descriptors: its pidfd and its pipes, not the runtime's own wake-ups and timers.
bool of_a_child(int fd) {
  char target[64] = {};
  const auto link = "/proc/self/fd/" + std::to_string(fd);
  const auto length = ::readlink(link.c_str(), target, sizeof target - 1);
  const std::string_view name(target, length > 0 ? static_cast<std::size_t>(length) : 0);
  return name.starts_with("pipe:") || name == "anon_inode:[pidfd]";
}

}  // namespace

extern "C" int epoll_ctl(int queue, int operation, int fd, struct epoll_event* event) {
  if (operation == EPOLL_CTL_ADD && registrations_before_failure.load() >= 0 && of_a_child(fd) &&
      registrations_before_failure.fetch_sub(1) == 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_epoll_ctl, queue, operation, fd, event));
}

namespace {

using platform::process::Command;
using SpawnFailureTest = ScriptFolder;

std::set<std::string> open_descriptors() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    names.insert(entry.path().filename().string() + " " + std::filesystem::read_symlink(entry.path()).string());
  return names;
}

// The processes whose parent is this one, zombies included.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  for (const pid_t pid : kb_test::process_ids())
    if (kb_test::parent_of(pid) == ::getpid()) found.push_back(pid);
  return found;
}

// The child's pidfd, then its standard output, then its standard error are registered in turn;
// whichever fails, the child is gone and every descriptor opened for it is closed again.
TEST_F(SpawnFailureTest, AFailedHandOverLeavesNoChildAndNoDescriptor) {
  const auto program = script("tool", "exec sleep 60");
  // Every worker of the runtime sets up its own queue when it is first used: before counting.
  for (unsigned i = 0; i < 2 * std::thread::hardware_concurrency(); ++i) {
    auto warm_up = Command(program).spawn();
    ASSERT_TRUE(warm_up.has_value()) << warm_up.error();
  }
  ASSERT_TRUE(eventually([] { return children().empty(); }));
  const auto before = open_descriptors();
  for (int registration = 0; registration < 3; ++registration) {
    registrations_before_failure = registration;
    auto child = Command(program).pipe_stdout().pipe_stderr().spawn();
    registrations_before_failure = -1;
    ASSERT_FALSE(child.has_value()) << "registration " << registration;
    EXPECT_EQ(child.error(), "No space left on device (os error 28)");
    EXPECT_EQ(children(), std::vector<pid_t>{}) << "registration " << registration;
    EXPECT_EQ(open_descriptors(), before) << "registration " << registration;
  }
  auto child = Command(program).pipe_stdout().pipe_stderr().spawn();
  ASSERT_TRUE(child.has_value()) << child.error();
}

}  // namespace
