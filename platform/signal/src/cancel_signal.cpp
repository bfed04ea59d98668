#include "platform/cancel_signal.h"

#include <asio/error.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <mutex>

namespace platform::signal {

namespace detail {

// Wakes the receiving task: a token sent from any thread, buffered when nobody waits yet, so a
// wake-up between the look at the state and the wait is never lost.
class Wakeup {
 public:
  explicit Wakeup(const asio::any_io_executor& executor) : channel_(executor, 1) {}

  void notify() { channel_.try_send(asio::error_code{}, true); }
  asio::awaitable<void> wait() { co_await channel_.async_receive(asio::use_awaitable); }

 private:
  // The flag carries nothing: a lone error code as the signature trips this Asio's channel traits.
  asio::experimental::concurrent_channel<void(asio::error_code, bool)> channel_;
};

enum class Status { pending, fired, dropped };

struct CancelState {
  std::mutex mutex;
  Status status = Status::pending;
  bool receiver_alive = true;
  Wakeup* wakeup = nullptr;  // set while the receiving end can be woken

  // Settles a pending signal; false when the receiving end is gone or it was settled before.
  bool settle(Status outcome) {
    std::lock_guard lock(mutex);
    if (!receiver_alive || status != Status::pending) return false;
    status = outcome;
    if (wakeup) wakeup->notify();
    return true;
  }
};

}  // namespace detail

using detail::Status;

std::pair<CancelSender, CancelReceiver> make_cancel_signal() {
  auto state = std::make_shared<detail::CancelState>();
  return {CancelSender(state), CancelReceiver(state)};
}

void CancelSender::drop(detail::CancelState& state) noexcept { state.settle(Status::dropped); }

bool CancelSender::fire() && {
  const auto state = state_.release();
  return state && state->settle(Status::fired);
}

CancelReceiver::CancelReceiver(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}

CancelReceiver::CancelReceiver(CancelReceiver&& other) noexcept
    : state_(std::move(other.state_)), wakeup_(std::move(other.wakeup_)) {}

CancelReceiver::~CancelReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  state_->wakeup = nullptr;
}

asio::awaitable<CancelOutcome> CancelReceiver::wait() { return wait_until(false); }

asio::awaitable<void> CancelReceiver::fired() { co_await wait_until(true); }

asio::awaitable<CancelOutcome> CancelReceiver::wait_until(bool until_fired) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  for (;;) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->status == Status::fired) co_return CancelOutcome::fired;
      if (state_->status == Status::dropped && !until_fired) co_return CancelOutcome::dropped;
      if (!wakeup_) {
        wakeup_ = std::make_unique<detail::Wakeup>(executor);
        state_->wakeup = wakeup_.get();
      }
    }
    // Settled signals send no further token, so after a drop this waits until cancelled.
    co_await wakeup_->wait();
  }
}

}  // namespace platform::signal
