/*
 * Runs blocking jobs on detached threads. `submit` queues a job and starts a thread only when
 * queued jobs outnumber idle threads, up to `max_threads_`; each thread takes jobs from the shared
 * deque under the mutex and retires after `idle_timeout_` without one.
 */
#include "blocking_pool.h"

#include <thread>

namespace platform::async {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::steady_clock::duration idle_timeout)
    : max_threads_(max_threads), idle_timeout_(idle_timeout) {}

void BlockingPool::submit(Job job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  if (jobs_.size() > idle_ && threads_ < max_threads_) {
    ++threads_;
    // The new thread counts as idle before it runs, so each further submit starts at most one more
    // thread: two jobs, zero idle, start two.
    ++idle_;
    lock.unlock();
    // The pool lives as long as the process, so its threads never need joining.
    std::thread([this] { work(); }).detach();
    return;
  }
  lock.unlock();
  job_ready_.notify_one();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!job_ready_.wait_for(lock, idle_timeout_, [this] { return !jobs_.empty(); })) {
      --idle_;
      --threads_;
      return;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    --idle_;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    ++idle_;
  }
}

}  // namespace platform::async
