#include "platform/async_runtime.h"
#include "platform/collect_output.h"
#include "platform/finish_child.h"

#include "script_folder.h"

#include "support/processes.h"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <future>

namespace {

using platform::async::block_on;
using platform::process::collect_output;
using platform::process::Command;

using CollectOutputTest = ScriptFolder;
using namespace std::chrono_literals;

// Collects on the runtime; the test waits a bounded time, so a hang fails instead of stalling.
std::future<std::expected<platform::process::Output, std::string>> start_collecting(Command command) {
  return asio::co_spawn(platform::async::AsyncRuntime::instance().new_strand(), collect_output(std::move(command)),
                        asio::use_future);
}

// Megabytes on standard error first, then on standard output, then on standard error again:
// a reader that took one stream at a time, or awaited the exit first, would stall the tool.
TEST_F(CollectOutputTest, ReadsLargeOutputOnBothPipesAtOnce) {
  const auto program = script("tool",
                              "head -c 5000000 /dev/zero | tr '\\0' e >&2\n"
                              "head -c 7000000 /dev/zero | tr '\\0' o\n"
                              "printf 'tail' >&2\n"
                              "exit 3");
  auto output = block_on(collect_output(Command(program)));
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->status.code(), 3);
  EXPECT_EQ(output->stdout_bytes, std::string(7000000, 'o'));
  EXPECT_EQ(output->stderr_bytes, std::string(5000000, 'e') + "tail");
}

TEST_F(CollectOutputTest, PassesArgumentsByteForByteWithoutAShell) {
  const auto program = script("tool", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done");
  auto command = Command(program);
  command.arg("two words").arg("$HOME").arg("'quoted'").arg("").arg("\xD0\x96\xFF");
  auto output = block_on(collect_output(std::move(command)));
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_TRUE(output->status.success());
  EXPECT_EQ(output->stdout_bytes, "two words\n$HOME\n'quoted'\n\n\xD0\x96\xFF\n");
  EXPECT_EQ(output->stderr_bytes, "");
}

TEST_F(CollectOutputTest, AMissingProgramGivesTheSystemErrorText) {
  auto output = block_on(collect_output(Command((folder_ / "missing").string())));
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error(), "No such file or directory (os error 2)");
}

// The tool exits, but a process it started holds both its streams open: what the tool wrote
// is collected a bounded time after its exit, and the holder goes with the tool's group.
TEST_F(CollectOutputTest, AnExitedToolsOutputHeldByAProcessItStartedEndsAfterABoundedDrain) {
  const auto program = script("tool", "echo answer\necho warning >&2\nsleep 300 &\necho $! > \"$1\"\nexit 4");
  const auto started = std::chrono::steady_clock::now();
  auto collecting = start_collecting(Command(program).arg(folder_ / "holder"));
  ASSERT_EQ(collecting.wait_for(platform::process::drain_bound + 10s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - started, platform::process::drain_bound);
  const auto output = collecting.get();
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->status.code(), 4);
  EXPECT_EQ(output->stdout_bytes, "answer\n");
  EXPECT_EQ(output->stderr_bytes, "warning\n");
  const pid_t holder = std::stoi(kb_test::read_file(folder_ / "holder"));
  EXPECT_TRUE(eventually([&] { return !kb_test::is_alive(holder); }));
}

// The exit status cannot be had (a child that the system reaps by itself, as it does when this
// process ignores SIGCHLD) while the streams are still open: that failure is the one reported,
// not the aborted reads that it brings about.
TEST_F(CollectOutputTest, TheFirstFailureIsTheOneReported) {
  // It lives a moment, so that the system has not reaped it before its start is taken over.
  const auto program = script("tool", "sleep 300 &\necho $! > \"$1\"\nsleep 0.5\nexit 0");
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &previous);
  auto collecting = start_collecting(Command(program).arg(folder_ / "holder"));
  const bool ended = collecting.wait_for(20s) == std::future_status::ready;
  ::sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_TRUE(kb_test::wait_for_file(folder_ / "holder"));
  ::kill(std::stoi(kb_test::read_file(folder_ / "holder")), SIGKILL);
  ASSERT_TRUE(ended);
  const auto output = collecting.get();
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error(), "No child processes (os error 10)");
}

// A process that the child started and that holds none of its streams goes with the child's group
// when the child ends, whether it succeeded or failed: nothing of a child outlives its run.
TEST_F(CollectOutputTest, NothingTheChildStartedOutlivesItsEnd) {
  for (const std::string ending : {"exit 0", "exit 3", "kill -KILL $$"}) {
    const auto program = script("tool", "sleep 300 >/dev/null 2>&1 &\necho $! > \"$1\"\necho done\n" + ending);
    const auto output = block_on(collect_output(Command(program).arg(folder_ / "holder")));
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->stdout_bytes, "done\n") << ending;
    const pid_t holder = std::stoi(kb_test::read_file(folder_ / "holder"));
    EXPECT_TRUE(eventually([&] { return !kb_test::is_alive(holder); })) << ending;
    ::kill(holder, SIGKILL);
  }
}

// Reads a stream to its end and keeps nothing.
platform::process::StreamReading read_and_drop(asio::posix::stream_descriptor pipe) {
  char buffer[4096];
  for (;;) {
    std::error_code error;
    co_await pipe.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return std::expected<void, std::string>{};
  }
}

// A child that exits once its streams are over ends its run then, not after the drain that is
// given only to streams still held open.
TEST_F(CollectOutputTest, ANormalEndDoesNotWaitTheDrain) {
  for (const char* body : {"echo out; echo err >&2", "exec >&- 2>&-; sleep 0.2", "echo out; sleep 0.2"}) {
    auto child = Command(script("tool", body)).pipe_stdout().pipe_stderr().spawn();
    ASSERT_TRUE(child.has_value()) << child.error();
    auto finishing =
        asio::co_spawn(platform::async::AsyncRuntime::instance().new_strand(),
                       platform::process::finish_child(*child, read_and_drop(child->take_stdout()),
                                                       read_and_drop(child->take_stderr()), std::chrono::hours(1)),
                       asio::use_future);
    ASSERT_EQ(finishing.wait_for(60s), std::future_status::ready) << body;
    const auto status = finishing.get();
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_TRUE(status->success()) << body;
  }
}

}  // namespace
