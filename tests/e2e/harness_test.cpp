// The end-to-end harness itself, with the shell's test host as the program under test: what a
// session and its desktop leave behind, a wait that outlasts an evaluation left unanswered, and a
// start that waits as long as the test's time limit allows.

#include "app_session.h"

#include "support/processes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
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

// Sets an environment variable for a scope, as the test runner would have set it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) kept_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (kept_) setenv(name_, kept_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> kept_;
};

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

// A start on a loaded machine may take minutes; only the time limit of the whole test process, less
// the reserve for reporting the failure, bounds it.
TEST(E2eHarness, AStartWaitsWhatTheTestsTimeLimitLeaves) {
  struct Case {
    std::optional<std::string_view> limit;
    std::chrono::seconds elapsed;
    std::chrono::milliseconds wait;
  };
  const Case cases[] = {
      {"900", 0s, 870s},                             // a suite's first start
      {"900", 600s, 270s},                           // a program started anew late in the run
      {"900", 869s, 1s},         {"900", 870s, 0s},  // the limit is used up: the start is tried once
      {"300", 299s, 0s},         {"30", 0s, 0s},     // a limit within the reserve
      {std::nullopt, 600s, 90s},                     // by hand, outside CTest: no limit
  };
  for (const auto& [limit, elapsed, wait] : cases) {
    SCOPED_TRACE(std::string(limit.value_or("no limit")) + " after " + std::to_string(elapsed.count()) + " s");
    EXPECT_EQ(e2e::start_wait(limit, elapsed), wait);
  }
  for (const std::string_view malformed : {"", "900s", "-5", "9e2", " 900"})
    EXPECT_THROW(e2e::start_wait(malformed, 0s), std::invalid_argument) << malformed;
}

// The session's start follows the limit that CTest hands over: with 5 s of it left (beyond the
// reserve), a program that never shows a page fails the start after those 5 s, not after a wait of
// the session's own.
TEST(E2eHarness, ASessionsStartEndsWhenTheTestsTimeLimitDoes) {
  const auto limit = std::chrono::ceil<std::chrono::seconds>(e2e::process_time() + e2e::stop_reserve + 5s);
  const ScopedVariable variable("KB_TEST_TIME_LIMIT", std::to_string(limit.count()));
  const auto started = std::chrono::steady_clock::now();
  try {
    e2e::AppSession app(std::make_shared<e2e::VirtualDesktop>(), {"/bin/sleep", "600"});
    ADD_FAILURE() << "a program without a page started";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr("no page listed by the inspector within "));
  }
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 4s);
  EXPECT_LT(took, 30s);
}

}  // namespace
