#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::async {

class BlockingPool;

// A detached task of the runtime, e.g. the body of one command call.
using CommandTask = asio::awaitable<void>;

// What run_blocking gives when its job did not run to its end.
inline constexpr std::string_view background_task_failed = "background task failed";

// The process-wide task runtime: one worker per logical processor for tasks, and a pool of up
// to 512 threads for jobs that block. Each worker is an event loop on a thread of its own, and a
// task stays on the worker it was placed on: its reads, waits and timers complete on the thread
// that runs it, with no hand-over to another thread on the way. A worker's thread starts when the
// first task is placed on it, so a run that starts no task starts no thread. Created on first
// use; it lives until the process ends, so tasks and their child processes never meet a runtime
// being torn down.
class AsyncRuntime {
 public:
  static AsyncRuntime& instance();

  // The executor for a new task: a strand on the next worker in turn, so that the parts of one
  // task that run concurrently (the branches of a race) may share state.
  asio::strand<asio::io_context::executor_type> new_strand();

  // Where an I/O object that the caller opens belongs: the caller's own worker when a task opens
  // it, so that its completions stay on the task's thread; otherwise the next worker in turn.
  asio::io_context::executor_type executor();

  void run_on_blocking_pool(std::move_only_function<void()> job);

  bool in_worker_thread() const;

 private:
  class Worker;

  AsyncRuntime();
  Worker& next_worker();

  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<std::size_t> next_ = 0;
  std::unique_ptr<BlockingPool> blocking_;
};

// Starts a task that nobody awaits, on a strand of its own. An exception that escapes it
// is an internal fault and is written to standard error.
void spawn(CommandTask task);

namespace detail {

template <class F>
using BlockingResult = std::expected<std::invoke_result_t<F&>, std::string>;

template <class F>
BlockingResult<F> run_to_end(F& job) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      job();
      return {};
    } else {
      return job();
    }
  } catch (...) {
    return std::unexpected(std::string(background_task_failed));
  }
}

}  // namespace detail

// Runs job on the blocking pool and awaits it. Its own result, also its own error value,
// comes back as the value; a job that throws gives the error "background task failed".
template <class F>
asio::awaitable<detail::BlockingResult<F>> run_blocking(F job) {
  using Result = detail::BlockingResult<F>;
  auto initiation = [](auto handler, F job) {
    AsyncRuntime::instance().run_on_blocking_pool([handler = std::move(handler), job = std::move(job)]() mutable {
      Result result = detail::run_to_end(job);
      auto resume_on = asio::get_associated_executor(handler);
      asio::post(resume_on, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    });
  };
  Result result = co_await asio::async_initiate<const asio::use_awaitable_t<>, void(Result)>(
      initiation, asio::use_awaitable, std::move(job));
  co_return result;
}

// Runs a task on the runtime and waits for its result on the calling thread, which must
// not be a worker of the runtime. For tests and developer tools.
template <class T>
T block_on(asio::awaitable<T> task) {
  auto& runtime = AsyncRuntime::instance();
  if (runtime.in_worker_thread()) throw std::logic_error("block_on on a worker of the runtime");
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(runtime.new_strand(), std::move(task),
                   [promise = std::move(promise)](std::exception_ptr error) mutable {
                     if (error) promise.set_exception(error);
                     else promise.set_value();
                   });
  } else {
    asio::co_spawn(runtime.new_strand(), std::move(task),
                   [promise = std::move(promise)](std::exception_ptr error, T value) mutable {
                     if (error) promise.set_exception(error);
                     else promise.set_value(std::move(value));
                   });
  }
  return result.get();
}

}  // namespace platform::async
