/*
 * Tests run_blocking and spawn from the async runtime. run_blocking runs a job on a pool and
 * yields an expected: the job's result on success, or "background task failed" when the job threw.
 * The awaiting coroutine resumes on its own strand. The pool grows past the processor count while
 * jobs block, and spawn runs a task detached.
 */
#include "platform/async_runtime.h"

#include <asio/this_coro.hpp>

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <stdexcept>

namespace {

using platform::async::block_on;
using platform::async::run_blocking;

TEST(RunBlocking, GivesTheJobsResult) {
  auto task = []() { return run_blocking([] { return 42; }); };
  EXPECT_EQ(block_on(task()), 42);
}

// A job that returns its own expected error succeeds at the outer level, carrying "disk full"
// inside. Only a throw makes the outer result an error.
TEST(RunBlocking, TellsTheJobsOwnErrorFromAJobThatDidNotFinish) {
  auto own_error = block_on(
      run_blocking([]() -> std::expected<void, std::string> { return std::unexpected(std::string("disk full")); }));
  ASSERT_TRUE(own_error.has_value());
  EXPECT_EQ(own_error->error(), "disk full");

  auto thrown = block_on(run_blocking([]() -> int { throw std::runtime_error("boom"); }));
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error(), "background task failed");
}

TEST(RunBlocking, ResumesTheTaskOnItsOwnStrand) {
  auto task = []() -> asio::awaitable<bool> {
    auto executor = co_await asio::this_coro::executor;
    auto done = co_await run_blocking([] {});
    using Strand = asio::strand<asio::io_context::executor_type>;
    const auto* strand = executor.target<Strand>();
    co_return done.has_value() && strand != nullptr && strand->running_in_this_thread();
  };
  EXPECT_TRUE(block_on(task()));
}

// Every job waits for all the others, which ends only if the pool grows past the number
// of processors.
TEST(RunBlocking, PoolGrowsWhileJobsBlock) {
  // Every job blocks on the latch until all 64 have arrived. With a pool capped at the processor
  // count, fewer would run and the test would hang.
  constexpr int jobs = 64;
  std::latch all_started(jobs);
  std::vector<std::future<std::expected<void, std::string>>> waiting;
  for (int i = 0; i < jobs; ++i)
    waiting.push_back(std::async(std::launch::async, [&all_started] {
      return block_on(run_blocking([&all_started] { all_started.arrive_and_wait(); }));
    }));
  for (auto& job : waiting) EXPECT_TRUE(job.get().has_value());
}

TEST(Spawn, RunsADetachedTask) {
  auto result = std::make_shared<std::promise<int>>();
  // The promise arrives as a parameter, which is kept in the coroutine frame; a capture would die
  // with the temporary lambda.
  auto task = [](std::shared_ptr<std::promise<int>> result) -> platform::async::CommandTask {
    auto value = co_await run_blocking([] { return 7; });
    result->set_value(value.value());
  };
  platform::async::spawn(task(result));
  EXPECT_EQ(result->get_future().get(), 7);
}

}  // namespace
