/*
 * Tests make_cancel_signal, which pairs a one-shot sender with a receiver. wait() completes as
 * fired or dropped and stays complete. fired() completes only on firing, so after a drop it loses
 * any || race. fire() consumes the sender and returns false once it has fired or the receiver is
 * gone. Assigning over a sender drops the old one.
 */
#include "platform/async_runtime.h"
#include "platform/cancel_signal.h"

#include <asio/cancellation_signal.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using platform::async::block_on;
using platform::signal::CancelOutcome;
using platform::signal::make_cancel_signal;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

TEST(CancelSignal, FiredBeforeTheWaitCompletesTheWaitAsFired) {
  auto [sender, receiver] = make_cancel_signal();
  EXPECT_TRUE(std::move(sender).fire());
  EXPECT_EQ(block_on(receiver.wait()), CancelOutcome::fired);
  EXPECT_EQ(block_on(receiver.wait()), CancelOutcome::fired);  // it stays complete
}

TEST(CancelSignal, DroppedSenderCompletesTheWaitAsDropped) {
  auto [sender, receiver] = make_cancel_signal();
  { auto gone = std::move(sender); }
  EXPECT_EQ(block_on(receiver.wait()), CancelOutcome::dropped);
}

TEST(CancelSignal, FiringFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_cancel_signal();
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(std::move(sender).fire());
}

TEST(CancelSignal, ASenderFiresOnlyOnce) {
  auto [sender, receiver] = make_cancel_signal();
  EXPECT_TRUE(std::move(sender).fire());
  // The sender was moved out by the first fire, so firing again fails.
  EXPECT_FALSE(std::move(sender).fire());
}

TEST(CancelSignal, ReplacingASenderDropsTheOldOne) {
  auto [first, first_receiver] = make_cancel_signal();
  auto [second, second_receiver] = make_cancel_signal();
  // Assigning over first drops its signal, so first_receiver completes as dropped, and first now
  // fires second's receiver.
  first = std::move(second);
  EXPECT_EQ(block_on(first_receiver.wait()), CancelOutcome::dropped);
  EXPECT_TRUE(std::move(first).fire());
  EXPECT_EQ(block_on(second_receiver.wait()), CancelOutcome::fired);
}

TEST(CancelSignal, FiringFromAnotherThreadWakesTheWaitingTask) {
  // Fifty rounds give many chances for a fire from another thread to land before or during the
  // start of the wait.
  for (int round = 0; round < 50; ++round) {
    auto [sender, receiver] = make_cancel_signal();
    std::thread firing([&sender] {
      std::this_thread::sleep_for(1ms);
      std::move(sender).fire();
    });
    EXPECT_EQ(block_on(receiver.wait()), CancelOutcome::fired);
    firing.join();
  }
}

TEST(CancelSignal, FiredOnlyCompletesOnFiring) {
  auto [sender, receiver] = make_cancel_signal();
  std::thread firing([&sender] {
    std::this_thread::sleep_for(5ms);
    std::move(sender).fire();
  });
  auto raced = block_on(receiver.fired() || sleep_for(10s));
  // Index 0 is the fired() side of the race, winning long before the 10 s timer.
  EXPECT_EQ(raced.index(), 0u);
  firing.join();
}

TEST(CancelSignal, AfterADropFiredLeavesTheRaceToTheOtherSide) {
  auto [sender, receiver] = make_cancel_signal();
  { auto gone = std::move(sender); }
  auto raced = block_on(receiver.fired() || sleep_for(20ms));
  // Index 1, the 20 ms timer, wins because fired() never completes after a drop.
  EXPECT_EQ(raced.index(), 1u);
}

TEST(CancelSignal, CancellingAWaitEndsIt) {
  auto [sender, receiver] = make_cancel_signal();
  asio::cancellation_signal cancel;
  std::promise<std::exception_ptr> ended;
  auto& runtime = platform::async::AsyncRuntime::instance();
  auto strand = runtime.new_strand();
  asio::co_spawn(
      strand, receiver.fired(),
      asio::bind_cancellation_slot(cancel.slot(), [&ended](std::exception_ptr error) { ended.set_value(error); }));
  // Posted after co_spawn onto the same strand, so it runs once the coroutine is waiting. Terminal
  // cancellation ends the wait with an exception.
  asio::post(strand, [&cancel] { cancel.emit(asio::cancellation_type::terminal); });
  EXPECT_NE(ended.get_future().get(), nullptr);
  // The receiver is still alive, so the sender can still fire.
  EXPECT_TRUE(std::move(sender).fire());
}

}  // namespace
