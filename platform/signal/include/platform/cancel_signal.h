#pragma once

#include "platform/shared_end.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <utility>

namespace platform::signal {

// How a receiving end completed.
enum class CancelOutcome { fired, dropped };

namespace detail {
struct CancelState;
class Wakeup;
}  // namespace detail

class CancelSender;
class CancelReceiver;

// A new one-shot signal without a value, as its two ends.
std::pair<CancelSender, CancelReceiver> make_cancel_signal();

// The end that fires. It may be fired or dropped on any thread; dropping it unfired completes
// the receiving end as dropped.
class CancelSender {
 public:
  // Fires once and consumes the end; false when the receiving end is gone.
  bool fire() &&;

 private:
  friend std::pair<CancelSender, CancelReceiver> make_cancel_signal();
  explicit CancelSender(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  static void drop(detail::CancelState& state) noexcept;

  platform::SharedEnd<detail::CancelState, &CancelSender::drop> state_;
};

// The end that waits, owned by one task. Firing wakes that task wherever it waits; the wait
// itself holds no thread. Dropping this end makes every later firing fail.
class CancelReceiver {
 public:
  CancelReceiver(CancelReceiver&& other) noexcept;
  CancelReceiver& operator=(CancelReceiver&&) = delete;
  ~CancelReceiver();

  // Completes once the signal has been fired or its sending end dropped.
  asio::awaitable<CancelOutcome> wait();

  // Completes only when the signal is fired. After a dropped sending end it never completes,
  // so a race waiting on it is left to its other branches; cancelling the wait ends it.
  asio::awaitable<void> fired();

 private:
  friend std::pair<CancelSender, CancelReceiver> make_cancel_signal();
  explicit CancelReceiver(std::shared_ptr<detail::CancelState> state);
  // Waits until the state is no longer pending, or for ever when `until_fired` and dropped.
  asio::awaitable<CancelOutcome> wait_until(bool until_fired);

  std::shared_ptr<detail::CancelState> state_;
  std::unique_ptr<detail::Wakeup> wakeup_;
};

}  // namespace platform::signal
