#include "running_downloads.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <unordered_set>

namespace kestrel_bay {

namespace {

struct Tracked {
  explicit Tracked(asio::strand<asio::io_context::executor_type> strand) : strand(std::move(strand)) {}

  asio::strand<asio::io_context::executor_type> strand;
  asio::cancellation_signal cancel;  // emitted on the strand only
};

}  // namespace

struct RunningDownloads::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_set<std::shared_ptr<Tracked>> tasks;
};

RunningDownloads::RunningDownloads() : state_(std::make_shared<State>()) {}

void RunningDownloads::spawn(platform::process::CommandTask task) const {
  auto tracked = std::make_shared<Tracked>(platform::process::AsyncRuntime::instance().new_strand());
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.insert(tracked);
  }
  // The task answers its own faults; its end only has to be counted. The completion runs on the
  // task's strand, like every emission of its signal, and disconnects it from the ended task.
  auto ended = [state = state_, tracked](std::exception_ptr) {
    tracked->cancel.slot().clear();
    std::lock_guard lock(state->mutex);
    state->tasks.erase(tracked);
    state->changed.notify_all();
  };
  asio::co_spawn(tracked->strand, std::move(task), asio::bind_cancellation_slot(tracked->cancel.slot(), std::move(ended)));
}

void RunningDownloads::cancel_all() const {
  std::lock_guard lock(state_->mutex);
  for (const auto& tracked : state_->tasks)
    asio::post(tracked->strand, [tracked] { tracked->cancel.emit(asio::cancellation_type::terminal); });
}

bool RunningDownloads::wait_until_none(std::chrono::milliseconds bound) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, bound, [this] { return state_->tasks.empty(); });
}

}  // namespace kestrel_bay
