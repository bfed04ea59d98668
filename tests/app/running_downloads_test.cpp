// The download tasks that quitting stops and waits for.

#include "running_downloads.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

// finished is set only when the timer runs out; a cancelled task ends at the co_await without
// setting it.
platform::process::CommandTask sleep_for(std::chrono::milliseconds duration, std::atomic<bool>& finished) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
  finished = true;
}

TEST(RunningDownloads, WaitsForTasksThatEndByThemselves) {
  kestrel_bay::RunningDownloads downloads;
  // With no tasks, waiting succeeds at once, even with 0 ms.
  EXPECT_TRUE(downloads.wait_until_none(0ms));
  std::atomic<bool> first = false, second = false;
  downloads.spawn(sleep_for(50ms, first));
  downloads.spawn(sleep_for(100ms, second));
  EXPECT_TRUE(downloads.wait_until_none(10s));
  EXPECT_TRUE(first && second);
}

TEST(RunningDownloads, CancelsEveryTaskStillRunning) {
  kestrel_bay::RunningDownloads downloads;
  std::atomic<bool> finished = false;
  // Three hour-long tasks share one flag, which stays false unless one of them completes.
  for (int i = 0; i < 3; ++i) downloads.spawn(sleep_for(1h, finished));
  EXPECT_FALSE(downloads.wait_until_none(50ms));
  // Cancelling through the copy ends the tasks the original waits for, and a second cancel_all on
  // an empty set is allowed.
  const kestrel_bay::RunningDownloads copy = downloads;  // copies share the tasks
  copy.cancel_all();
  EXPECT_TRUE(downloads.wait_until_none(10s));
  EXPECT_FALSE(finished);
  copy.cancel_all();  // nothing left to cancel
}

}  // namespace
