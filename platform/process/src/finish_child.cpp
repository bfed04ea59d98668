#include "platform/finish_child.h"

#include "platform/system_error.h"

#include <asio/cancellation_type.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <system_error>

namespace platform::process {

namespace {

// The branches of a run's group.
enum class Branch { stdout_reading, stderr_reading, exit_and_drain, stop };

// The one result type of every branch: which branch ended, and how.
struct BranchEnd {
  Branch branch = Branch::stop;
  std::expected<void, std::string> outcome;
};

// What a run has come to, shared by its branches and by the rule that ends its group; all of them
// run on the task's strand.
struct Run {
  enum class End { open, over, stopped, failed };

  int readings_left = 2;
  bool exited = false;
  End end = End::open;
  std::string failure;
  std::exception_ptr fault;
};

// A branch ends with a value also when the group stops it: asio's error, which a stopped branch
// meets at its next wait, becomes its text. Anything else thrown is a fault and stays one.
asio::awaitable<BranchEnd> tagged(Branch branch, asio::awaitable<std::expected<void, std::string>> body) {
  try {
    // Held before it is handed on: g++ 12 may destroy temporaries of a co_await expression twice.
    auto outcome = co_await std::move(body);
    co_return BranchEnd{branch, std::move(outcome)};
  } catch (const std::system_error& error) {
    co_return BranchEnd{branch, std::unexpected(posix::error_text(error.code()))};
  }
}

// The child's exit, then, while a reading still goes on, the time its streams are still given.
asio::awaitable<std::expected<void, std::string>> exit_then_drain(ChildProcess& child, Run& run,
                                                                  std::chrono::milliseconds drain) {
  if (auto exit = co_await child.await_exit(); !exit) co_return std::unexpected(exit.error());
  run.exited = true;
  if (run.readings_left > 0) {
    asio::steady_timer timer(co_await asio::this_coro::executor, drain);
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> stop_requested(asio::awaitable<void> requested) {
  co_await std::move(requested);
  co_return std::expected<void, std::string>{};
}

asio::awaitable<void> never_requested() {
  asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await never.async_wait(asio::use_awaitable);
}

// Ends the group at the first completion that settles the run: a failure or fault, both readings
// over once the child has exited, the exit with its drain, or a stop that is not too late.
class SettlesTheRun {
 public:
  SettlesTheRun(Run& run, const std::function<bool()>& run_over) : run_(&run), run_over_(&run_over) {}

  asio::cancellation_type_t operator()(const std::exception_ptr& fault, const BranchEnd& end) const {
    if (run_->end != Run::End::open) return asio::cancellation_type::terminal;
    if (fault) {
      run_->fault = fault;
      return settle(Run::End::failed);
    }
    if (!end.outcome) {
      run_->failure = end.outcome.error();
      return settle(Run::End::failed);
    }
    switch (end.branch) {
      case Branch::stdout_reading:
      case Branch::stderr_reading:
        return --run_->readings_left == 0 && run_->exited ? settle(Run::End::over) : asio::cancellation_type::none;
      case Branch::exit_and_drain: return settle(Run::End::over);
      case Branch::stop:
        // The run's own end is looked at first: once it is there, the stop changes nothing.
        return (*run_over_)() ? asio::cancellation_type::none : settle(Run::End::stopped);
    }
    return asio::cancellation_type::none;
  }

 private:
  asio::cancellation_type_t settle(Run::End end) const {
    run_->end = end;
    return asio::cancellation_type::terminal;
  }

  Run* run_;
  const std::function<bool()>* run_over_;
};

}  // namespace

asio::awaitable<std::expected<ChildEnd, std::string>> finish_child(ChildProcess& child, StreamReading read_stdout,
                                                                   StreamReading read_stderr, StopRequest stop,
                                                                   std::chrono::milliseconds drain) {
  const auto executor = co_await asio::this_coro::executor;
  Run run;
  // Built outside the co_await: g++ 12 may destroy temporaries of a co_await expression twice.
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(executor, tagged(Branch::stdout_reading, std::move(read_stdout)), asio::experimental::deferred),
      asio::co_spawn(executor, tagged(Branch::stderr_reading, std::move(read_stderr)), asio::experimental::deferred),
      asio::co_spawn(executor, tagged(Branch::exit_and_drain, exit_then_drain(child, run, drain)),
                     asio::experimental::deferred),
      asio::co_spawn(executor, tagged(Branch::stop, stop_requested(std::move(stop.requested))),
                     asio::experimental::deferred));
  const SettlesTheRun rule(run, stop.run_over);
  co_await std::move(group).async_wait(rule, asio::use_awaitable);
  // Cancelled from outside, every branch ends aborted, in whatever form: none of that is a fault.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
    throw std::system_error(asio::error::operation_aborted);
  if (run.fault) std::rethrow_exception(run.fault);

  if (run.end == Run::End::over) {
    auto status = co_await child.wait();
    if (!status) co_return std::unexpected(std::move(status.error()));
    co_return *status;
  }
  // Reaped as its handle goes; nothing of it runs from here on.
  child.kill_group();
  if (run.end == Run::End::stopped) co_return Stopped{};
  co_return std::unexpected(std::move(run.failure));
}

asio::awaitable<std::expected<ExitStatus, std::string>> finish_child(ChildProcess& child, StreamReading read_stdout,
                                                                     StreamReading read_stderr,
                                                                     std::chrono::milliseconds drain) {
  // Built outside the co_await: g++ 12 may destroy temporaries of a co_await expression twice.
  StopRequest never{never_requested(), [] { return true; }};
  auto end = co_await finish_child(child, std::move(read_stdout), std::move(read_stderr), std::move(never), drain);
  if (!end) co_return std::unexpected(std::move(end.error()));
  co_return std::get<ExitStatus>(*end);
}

}  // namespace platform::process
