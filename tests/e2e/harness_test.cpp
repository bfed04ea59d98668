// The end-to-end harness itself, with the shell's test host as the program under test: what a
// session and its desktop leave behind, and a wait that outlasts an evaluation left unanswered.

#include "app_session.h"

#include "support/processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The processes below `pid`, however deep.
std::vector<pid_t> descendants(pid_t pid) {
  std::vector<pid_t> found{pid};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const pid_t candidate : kb_test::process_ids())
      if (kb_test::parent_of(candidate) == found[i]) found.push_back(candidate);
  }
  found.erase(found.begin());
  return found;
}

std::vector<pid_t> alive(const std::vector<pid_t>& pids) {
  std::vector<pid_t> left;
  std::ranges::copy_if(pids, std::back_inserter(left), kb_test::is_alive);
  return left;
}

// WebKit's helpers (its network and web processes, inside their sandbox) outlive a killed program
// for a moment, and write their shader cache into its HOME meanwhile.
TEST(E2eHarness, ASessionEndsWithEveryProcessItsProgramStartedAndItsDesktopLeavesNoFolder) {
  auto desktop = std::make_shared<e2e::VirtualDesktop>();
  const std::string root = desktop->root();
  std::vector<pid_t> helpers;
  {
    e2e::AppSession app(desktop, {SHELL_TEST_HOST});
    ASSERT_EQ(app.evaluate("1 + 1"), "2");
    helpers = descendants(app.pid());
    ASSERT_FALSE(helpers.empty()) << "the web view runs in helper processes";
  }
  EXPECT_EQ(alive(helpers), std::vector<pid_t>{});
  desktop.reset();
  EXPECT_FALSE(std::filesystem::exists(root));
  // Nothing comes back to write into it later.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(E2eHarness, AWaitOutlastsAnEvaluationThatAReloadLeftUnanswered) {
  e2e::AppSession app(SHELL_TEST_HOST);
  // The first evaluation reloads the page under its own promise, which is never settled: the
  // inspector does not answer for it. The next one sees the new page.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(
      app.wait_until("window.name === 'reloaded' || (window.name = 'reloaded', "
                     "setTimeout(() => location.reload(), 50), new Promise(() => {}))",
                     20s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_EQ(app.evaluate("window.name"), "\"reloaded\"");
}

}  // namespace
