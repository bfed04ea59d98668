// Quitting stops every child this process started; a program of its own, since nothing starts
// in it afterwards.

#include "platform/async_runtime.h"
#include "platform/child_process.h"
#include "platform/collect_output.h"

#include "script_folder.h"
#include "support/processes.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <future>

namespace {

using platform::process::Command;
using QuittingTest = ScriptFolder;

// A child waiting in its own group with a grandchild of its own, and one handed to a task that
// reads its output to the end: each group goes, and nothing new starts.
TEST_F(QuittingTest, StopsTheGroupOfEveryChildAndStartsNoMore) {
  const auto program = script("tool", "sleep 300 &\necho $$ > \"$1\"\nwait");
  auto waiting = Command(program).arg(folder_ / "waiting").spawn();
  ASSERT_TRUE(waiting.has_value()) << waiting.error();
  auto collecting =
      asio::co_spawn(platform::async::AsyncRuntime::instance().new_strand(),
                     platform::process::collect_output(Command(program).arg(folder_ / "collecting")), asio::use_future);
  std::vector<pid_t> groups;
  for (const char* name : {"waiting", "collecting"}) {
    const auto path = (folder_ / name).string();
    ASSERT_TRUE(eventually([&] { return kb_test::read_file(path).ends_with('\n'); })) << name;
    groups.push_back(std::stoi(kb_test::read_file(path)));
  }
  for (const pid_t group : groups)
    ASSERT_TRUE(eventually([&] { return kb_test::live_group_members(group).size() == 2; }));

  platform::process::stop_every_child();
  for (const pid_t group : groups)
    EXPECT_TRUE(eventually([&] { return kb_test::live_group_members(group).empty(); })) << group;
  const auto collected = collecting.get();
  ASSERT_TRUE(collected.has_value()) << collected.error();
  EXPECT_EQ(collected->status.signal(), SIGKILL);

  auto later = Command(program).arg(folder_ / "later").spawn();
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error(), "Operation canceled (os error 125)");
}

}  // namespace
