#include "ytdlp/cancellation.h"

#include "platform/async_runtime.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using kestrel_bay::ytdlp::ActiveDownload;
using kestrel_bay::ytdlp::cancel_download;
using platform::async::block_on;
using platform::signal::CancelOutcome;
using platform::signal::make_cancel_signal;
using namespace std::chrono_literals;

// Whether the run's stop has been requested within a moment.
bool stop_requested(kestrel_bay::ytdlp::RunStop& stop) {
  using namespace asio::experimental::awaitable_operators;
  auto moment = []() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    co_await timer.async_wait(asio::use_awaitable);
  };
  return block_on(stop.requested() || moment()).index() == 0;
}

TEST(ActiveDownload, ACancelWithNothingStoredChangesNothing) {
  ActiveDownload active;
  cancel_download(active);
  cancel_download(active);
  auto [sender, receiver] = make_cancel_signal();
  active.store(std::move(sender));
  cancel_download(active);
  EXPECT_EQ(block_on(receiver.wait()), CancelOutcome::fired);
}

TEST(ActiveDownload, ACancelTakesTheSignalSoASecondFindsTheSlotEmpty) {
  ActiveDownload active;
  auto [sender, receiver] = make_cancel_signal();
  active.store(std::move(sender));
  cancel_download(active);
  cancel_download(active);
  EXPECT_EQ(block_on(receiver.wait()), CancelOutcome::fired);
}

TEST(ActiveDownload, StoringANewSignalDropsTheEarlierOne) {
  ActiveDownload active;
  auto [first, first_receiver] = make_cancel_signal();
  auto [second, second_receiver] = make_cancel_signal();
  active.store(std::move(first));
  active.store(std::move(second));
  EXPECT_EQ(block_on(first_receiver.wait()), CancelOutcome::dropped);
  cancel_download(active);
  EXPECT_EQ(block_on(second_receiver.wait()), CancelOutcome::fired);
}

// A starting run takes the slot like any store: the page's cancel reaches the latest run only.
TEST(ActiveDownload, ARunsCancelSignalGoesIntoTheSlot) {
  ActiveDownload active;
  auto earlier = active.start_run();
  auto latest = active.start_run();
  ASSERT_TRUE(earlier && latest);
  cancel_download(active);
  EXPECT_TRUE(stop_requested(latest->stop));
  EXPECT_FALSE(stop_requested(earlier->stop)) << "pushed out of the slot, it is out of the cancel's reach";
}

// Quitting reaches every listed run, also one pushed out of the slot, and waits for each to end.
TEST(ActiveDownload, QuittingStopsEveryListedRunAndWaitsForItsEnd) {
  ActiveDownload active;
  auto pushed_out = active.start_run();
  auto latest = active.start_run();
  ASSERT_TRUE(pushed_out && latest);
  EXPECT_FALSE(active.stop_all(50ms)) << "both runs are still listed";
  EXPECT_TRUE(stop_requested(pushed_out->stop));
  EXPECT_TRUE(stop_requested(latest->stop));

  std::thread ending([&] {
    std::this_thread::sleep_for(50ms);
    pushed_out.reset();
    latest.reset();
  });
  EXPECT_TRUE(active.stop_all(10s));
  ending.join();
}

// When the page that started them is replaced, the listed runs stop as on quitting, the pushed-out
// one too, but the new page may start downloads of its own and cancel them.
TEST(ActiveDownload, StoppingTheListedRunsLeavesLaterRunsFree) {
  ActiveDownload active;
  auto pushed_out = active.start_run();
  auto latest = active.start_run();
  ASSERT_TRUE(pushed_out && latest);
  active.stop_listed();
  EXPECT_TRUE(stop_requested(pushed_out->stop));
  EXPECT_TRUE(stop_requested(latest->stop));

  auto later = active.start_run();
  ASSERT_TRUE(later.has_value()) << "runs that start afterwards are not refused";
  EXPECT_FALSE(stop_requested(later->stop));
  cancel_download(active);
  EXPECT_TRUE(stop_requested(later->stop)) << "the later run holds the slot";
}

TEST(ActiveDownload, NoRunStartsOnceQuittingHasBegun) {
  ActiveDownload active;
  EXPECT_TRUE(active.stop_all(0ms));
  EXPECT_FALSE(active.start_run().has_value());
}

}  // namespace
