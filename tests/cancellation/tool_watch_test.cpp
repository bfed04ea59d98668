#include "ytdlp/tool_watch.h"

#include "fake_tool.h"
#include "platform/async_runtime.h"
#include "platform/child_process.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

namespace {

using kb_test::wait_until_exited;
using kestrel_bay::ytdlp::ToolWatch;
using namespace std::chrono_literals;

// The tool: a shell script with the folder as $0, both outputs piped.
auto run_shell(const std::string& script, const std::string& folder) {
  return platform::process::Command("/bin/sh").arg("-c").arg(script).arg(folder).pipe_stdout().pipe_stderr().spawn();
}

// The tool leaves a line unread and a grandchild that holds its output open until released.
TEST(ToolWatch, FinishedOnlyOnceTheToolHasExitedAndNothingHoldsItsOutput) {
  kb_test::ScratchFolder state;
  auto child = run_shell(R"(echo unread
(while [ ! -e "$0/release" ]; do sleep 0.01; done) &
while [ ! -e "$0/exit" ]; do sleep 0.01; done)",
                         state.path());
  ASSERT_TRUE(child) << child.error();
  auto output = child->take_stdout();
  auto errors = child->take_stderr();
  ToolWatch watch(child->pid(), output.native_handle(), errors.native_handle());
  EXPECT_FALSE(watch.finished());

  kb_test::write_file(state.path() + "/exit", "");
  wait_until_exited(child->pid());
  EXPECT_FALSE(watch.finished());

  kb_test::write_file(state.path() + "/release", "");
  EXPECT_TRUE(kb_test::eventually([&] { return watch.finished(); }, 5s, 1ms));
  auto status = platform::async::block_on(child->wait());
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
}

TEST(ToolWatch, AStreamWhoseReaderEndedCountsAsDrained) {
  kb_test::ScratchFolder state;
  // The tool exits at once; its grandchild keeps standard output open, standard error is closed.
  auto child = run_shell(R"(exec 2>&-; sleep 1000 & echo $! > "$0/grandchild")", state.path());
  ASSERT_TRUE(child) << child.error();
  auto output = child->take_stdout();
  auto errors = child->take_stderr();
  ToolWatch watch(child->pid(), output.native_handle(), errors.native_handle());
  wait_until_exited(child->pid());
  EXPECT_FALSE(watch.finished());
  watch.output.ended = true;
  EXPECT_TRUE(watch.finished());
  ASSERT_TRUE(kb_test::wait_for_file(state.path() + "/grandchild"));
  ::kill(std::stoi(kb_test::read_file(state.path() + "/grandchild")), SIGKILL);
}

}  // namespace
