/*
 * Each started run gets two one-shot signals. The cancel signal's sender sits in the slot, and the
 * stop signal's sender is listed in runs_. A run's RunStop waits for either receiver, and its
 * RunListing erases the listed entry on destruction and wakes stop_all. The slot and the list are
 * touched only under mutex_.
 */
#include "ytdlp/cancellation.h"

#include <asio/experimental/awaitable_operators.hpp>

#include <utility>

namespace kestrel_bay::ytdlp {

asio::awaitable<void> RunStop::requested() {
  using namespace asio::experimental::awaitable_operators;
  // Built outside the co_await: g++ 12 may destroy temporaries of a co_await expression twice.
  auto cancelled = cancel_.fired();
  auto stopped = stop_.fired();
  // The || operator completes when the first of the two awaits finishes and cancels the other.
  co_await (std::move(cancelled) || std::move(stopped));
}

RunListing::RunListing(RunListing&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), entry_(other.entry_) {}

RunListing::~RunListing() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->runs_.erase(entry_);
  owner_->run_ended_.notify_all();
}

void ActiveDownload::store(platform::signal::CancelSender sender) {
  std::lock_guard lock(mutex_);
  slot_ = std::move(sender);
}

std::optional<StartedRun> ActiveDownload::start_run() {
  auto [cancel_sender, cancel] = platform::signal::make_cancel_signal();
  auto [stop_sender, stop] = platform::signal::make_cancel_signal();
  std::lock_guard lock(mutex_);
  // This is checked under the lock that stop_all holds, so a run is either refused or listed in
  // time to be stopped.
  if (quit_.stop_requested()) return std::nullopt;
  slot_ = std::move(cancel_sender);
  const auto entry = runs_.insert(runs_.end(), std::move(stop_sender));
  return StartedRun{RunListing(*this, entry), RunStop(std::move(cancel), std::move(stop))};
}

bool ActiveDownload::stop_all(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  quit_.request_stop();
  stop_listed_locked();
  return run_ended_.wait_for(lock, bound, [this] { return runs_.empty(); });
}

void ActiveDownload::stop_listed() {
  std::lock_guard lock(mutex_);
  stop_listed_locked();
}

void ActiveDownload::stop_listed_locked() {
  for (auto& stop : runs_) {
    // Each entry is emptied as it is fired, so a later stop_listed or stop_all skips it.
    if (stop) std::move(*std::exchange(stop, std::nullopt)).fire();
  }
}

void cancel_download(ActiveDownload& active) {
  std::lock_guard lock(active.mutex_);
  auto taken = std::exchange(active.slot_, std::nullopt);
  if (taken) std::move(*taken).fire();
}

}  // namespace kestrel_bay::ytdlp
