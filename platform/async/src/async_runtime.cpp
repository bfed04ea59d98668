#include "platform/async_runtime.h"

#include "blocking_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform::async {

namespace {

constexpr std::size_t max_blocking_threads = 512;
constexpr auto blocking_idle_timeout = std::chrono::seconds(10);

}  // namespace

// One event loop run by one thread, which starts when the loop is first handed out.
class AsyncRuntime::Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  asio::io_context::executor_type executor() {
    std::call_once(started_, [this] {
      // The runtime lives as long as the process, so its threads never need joining.
      std::thread([this] {
        current = this;
        io_.run();
      }).detach();
    });
    return io_.get_executor();
  }

  // The worker whose thread is the calling one, if any.
  static thread_local Worker* current;

 private:
  // A loop that only its own thread runs: completions queued on that thread need no lock.
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_ = asio::make_work_guard(io_);
  std::once_flag started_;
};

thread_local AsyncRuntime::Worker* AsyncRuntime::Worker::current = nullptr;

AsyncRuntime& AsyncRuntime::instance() {
  // Never destroyed: detached tasks may still be running when the process exits.
  static AsyncRuntime* const runtime = new AsyncRuntime();
  return *runtime;
}

AsyncRuntime::AsyncRuntime() : blocking_(std::make_unique<BlockingPool>(max_blocking_threads, blocking_idle_timeout)) {
  const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i) workers_.push_back(std::make_unique<Worker>());
}

AsyncRuntime::Worker& AsyncRuntime::next_worker() {
  return *workers_[next_.fetch_add(1, std::memory_order_relaxed) % workers_.size()];
}

asio::strand<asio::io_context::executor_type> AsyncRuntime::new_strand() {
  return asio::make_strand(next_worker().executor());
}

asio::io_context::executor_type AsyncRuntime::executor() {
  Worker* worker = Worker::current ? Worker::current : &next_worker();
  return worker->executor();
}

void AsyncRuntime::run_on_blocking_pool(std::move_only_function<void()> job) { blocking_->submit(std::move(job)); }

bool AsyncRuntime::in_worker_thread() const { return Worker::current != nullptr; }

void spawn(CommandTask task) {
  auto& runtime = AsyncRuntime::instance();
  asio::co_spawn(runtime.new_strand(), std::move(task), [](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& fault) {
      std::fprintf(stderr, "internal fault: %s\n", fault.what());
    } catch (...) {
      std::fprintf(stderr, "internal fault\n");
    }
  });
}

}  // namespace platform::async
