#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::async {

// Threads for jobs that block (file operations). A thread is started only when a job
// finds no idle one, up to a fixed limit; a thread idle for a while retires.
class BlockingPool {
 public:
  using Job = std::move_only_function<void()>;

  BlockingPool(std::size_t max_threads, std::chrono::steady_clock::duration idle_timeout);
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(Job job);

 private:
  void work();

  const std::size_t max_threads_;
  const std::chrono::steady_clock::duration idle_timeout_;
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::deque<Job> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

}  // namespace platform::async
