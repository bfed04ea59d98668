/*
 * Tests how a ChildProcess started from a Command behaves: it leads its own process group with
 * standard input on /dev/null, inherits only descriptors 0 to 2, takes its group down when killed
 * or dropped, reports spawn failures as system error text, and decodes exit codes apart from
 * signals. Each test writes a shell tool with the fixture's script helper and spawns it. The
 * helpers first_line and wait_for drive the asynchronous reads and waits to completion with
 * block_on. eventually polls for ends that the system brings about later.
 */
#include "platform/async_runtime.h"
#include "platform/child_process.h"
#include "platform/collect_output.h"
#include "platform/line_reader.h"

#include "script_folder.h"
#include "support/processes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <fstream>
#include <unistd.h>

namespace {

using platform::async::block_on;
using platform::process::ChildProcess;
using platform::process::Command;
using platform::process::ExitStatus;
using platform::process::LineReader;

using ChildTest = ScriptFolder;

bool process_entry_exists(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// The first line the child writes, read through a LineReader.
std::string first_line(ChildProcess& child) {
  // The lambda owns the pipe through the LineReader; an immediate end of stream yields an empty
  // string rather than an error.
  auto read = [](asio::posix::stream_descriptor pipe) -> asio::awaitable<std::string> {
    LineReader reader(std::move(pipe));
    auto line = co_await reader.next_line();
    co_return line.value_or("");
  };
  return block_on(read(child.take_stdout()));
}

// A failed wait is recorded as a non-fatal expectation, and a default ExitStatus is returned so
// the calling test can go on.
ExitStatus wait_for(ChildProcess& child) {
  auto status = block_on(child.wait());
  EXPECT_TRUE(status.has_value()) << status.error();
  return status.value_or(ExitStatus{});
}

TEST_F(ChildTest, LeadsItsOwnProcessGroupWithNullInput) {
  // exec keeps the same pid, so the group checks below see the process that printed its standard
  // input.
  const auto program = script("tool", "readlink /proc/self/fd/0\nexec sleep 60");
  auto child = Command(program).pipe_stdout().spawn();
  ASSERT_TRUE(child.has_value()) << child.error();
  // A group id equal to the child's own pid means the child leads its group.
  EXPECT_EQ(::getpgid(child->pid()), child->pid());
  EXPECT_NE(child->pid(), ::getpgrp());
  EXPECT_EQ(first_line(*child), "/dev/null");
}

// A child gets its standard three and nothing else of ours: not a descriptor left open across
// exec (as libraries of the window open theirs), nor the pipes of another child alive meanwhile.
TEST_F(ChildTest, InheritsNoDescriptorOfOurs) {
  // Opened without O_CLOEXEC, so only the spawn itself can keep it from the child; being at least
  // 3 puts it outside the standard three.
  const int inheritable = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(inheritable, 3);
  ASSERT_FALSE(::fcntl(inheritable, F_GETFD) & FD_CLOEXEC);
  // This child's pipe ends are open in this process while ls starts, so they must not leak into
  // ls.
  auto other = Command(script("other", "exec sleep 60")).pipe_stdout().pipe_stderr().spawn();
  ASSERT_TRUE(other.has_value());
  auto output = block_on(platform::process::collect_output(Command("/bin/ls").arg("-1").arg("/proc/self/fd")));
  ::close(inheritable);
  ASSERT_TRUE(output.has_value()) << output.error();
  std::set<std::string> inherited;
  std::istringstream lines(output->stdout_bytes);
  for (std::string line; std::getline(lines, line);) inherited.insert(line);
  // ls itself holds the folder it lists open, as the lowest free descriptor.
  EXPECT_EQ(inherited, (std::set<std::string>{"0", "1", "2", "3"}));
}

TEST_F(ChildTest, KillingTheGroupReachesAGrandchild) {
  // The background sleep has its output redirected, so it holds no end of the pipe; $! gives its
  // pid, and wait keeps the shell alive until killed.
  const auto program = script("tool", "sleep 60 >/dev/null 2>&1 &\necho $!\nwait");
  auto child = Command(program).pipe_stdout().spawn();
  ASSERT_TRUE(child.has_value()) << child.error();
  const pid_t grandchild = std::stoi(first_line(*child));
  EXPECT_EQ(::getpgid(grandchild), child->pid());

  child->kill_group();
  EXPECT_EQ(wait_for(*child).signal(), SIGKILL);
  EXPECT_TRUE(eventually([&] { return !kb_test::is_alive(grandchild); }));
}

TEST_F(ChildTest, DroppingARunningChildKillsItsGroupAndReapsIt) {
  const auto program = script("tool", "sleep 60 >/dev/null 2>&1 &\necho $!\nwait");
  auto child = Command(program).pipe_stdout().spawn();
  ASSERT_TRUE(child.has_value()) << child.error();
  const pid_t pid = child->pid();
  const pid_t grandchild = std::stoi(first_line(*child));

  // Assigning an error to the expected destroys the ChildProcess it held, which is the drop under
  // test.
  child = std::unexpected(std::string("dropped"));
  // A zombie keeps its /proc entry until it is reaped.
  EXPECT_TRUE(eventually([&] { return !process_entry_exists(pid); }));
  EXPECT_TRUE(eventually([&] { return !kb_test::is_alive(grandchild); }));
}

TEST_F(ChildTest, AFailedStartGivesTheSystemErrorText) {
  const auto not_executable = folder_ / "plain";
  std::ofstream(not_executable) << "text\n";
  // Cases are a missing path, a file without execute permission, and a directory.
  const struct {
    std::string program;
    std::string error;
  } cases[] = {
      {(folder_ / "missing").string(), "No such file or directory (os error 2)"},
      {not_executable.string(), "Permission denied (os error 13)"},
      {folder_.string(), "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    auto child = Command(c.program).pipe_stdout().spawn();
    ASSERT_FALSE(child.has_value()) << c.program;
    EXPECT_EQ(child.error(), c.error) << c.program;
  }
}

// exit 137 must read as code 137, not as signal 9, even though 137 equals 128 plus SIGKILL in
// shell convention.
TEST_F(ChildTest, ExitCodesAndSignalsAreToldApart) {
  const struct {
    std::string body;
    bool success;
    std::optional<int> code;
    std::optional<int> signal;
  } cases[] = {
      {"exit 0", true, 0, std::nullopt},
      {"exit 7", false, 7, std::nullopt},
      {"exit 137", false, 137, std::nullopt},
      {"kill -TERM $$", false, std::nullopt, SIGTERM},
      {"kill -KILL $$", false, std::nullopt, SIGKILL},
  };
  for (const auto& c : cases) {
    auto child = Command(script("tool", c.body)).spawn();
    ASSERT_TRUE(child.has_value()) << child.error();
    const auto status = wait_for(*child);
    EXPECT_EQ(status.success(), c.success) << c.body;
    EXPECT_EQ(status.code(), c.code) << c.body;
    EXPECT_EQ(status.signal(), c.signal) << c.body;
    // A second wait on an already reaped child must return the stored status, not fail.
    EXPECT_EQ(wait_for(*child).code(), c.code) << "a reaped child keeps its status: " << c.body;
  }
}

// The fault names the expectation that the caller broke.
TEST_F(ChildTest, PipesCanBeTakenOnlyOnceAndOnlyWhenPiped) {
  // Returns the logic_error's message, or "no fault" when the call throws nothing.
  const auto fault = [](auto take) -> std::string {
    try {
      take();
    } catch (const std::logic_error& error) {
      return error.what();
    }
    return "no fault";
  };
  auto child = Command(script("tool", "exit 0")).pipe_stdout().spawn();
  ASSERT_TRUE(child.has_value()) << child.error();
  EXPECT_NO_THROW(child->take_stdout());
  // The second take fails although stdout was piped, because its pipe has already been handed out.
  EXPECT_EQ(fault([&] { child->take_stdout(); }), "stdout is piped") << "taken already";
  EXPECT_EQ(fault([&] { child->take_stderr(); }), "stderr is piped") << "never piped";
  wait_for(*child);
}

}  // namespace
