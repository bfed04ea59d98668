/*
 * Runs one process-wide runtime: a work-guarded io_context served by one worker thread per
 * hardware thread, plus a blocking pool that takes jobs submitted through run_on_blocking_pool.
 * spawn starts a task detached on a strand from the runtime and reports any exception it ends with
 * on standard error.
 */
#include "platform/async_runtime.h"

#include "blocking_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace platform::process {

namespace {

constexpr std::size_t max_blocking_threads = 512;
constexpr auto blocking_idle_timeout = std::chrono::seconds(10);

// Set only on the runtime's worker threads; each thread has its own copy, so in_worker_thread
// answers for the calling thread.
thread_local bool is_worker = false;

}  // namespace

AsyncRuntime& AsyncRuntime::instance() {
  // Never destroyed: detached tasks may still be running when the process exits.
  static AsyncRuntime* const runtime = new AsyncRuntime();
  return *runtime;
}

AsyncRuntime::AsyncRuntime()
    : keep_running_(asio::make_work_guard(io_)),
      blocking_(std::make_unique<BlockingPool>(max_blocking_threads, blocking_idle_timeout)) {
  // hardware_concurrency gives 0 when unknown; max keeps at least one worker.
  const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i)
    workers_.emplace_back([this] {
      is_worker = true;
      io_.run();
    });
}

void AsyncRuntime::run_on_blocking_pool(std::move_only_function<void()> job) {
  blocking_->submit(std::move(job));
}

bool AsyncRuntime::in_worker_thread() const { return is_worker; }

void spawn(CommandTask task) {
  auto& runtime = AsyncRuntime::instance();
  // A task's exception stops here: it is printed, not rethrown, and a normal end prints nothing.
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

}  // namespace platform::process
