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
#include <type_traits>

namespace platform::process {

namespace {

using ReadEnd = std::expected<void, std::string>;
struct Drained {};
using ExitEnd = std::expected<Drained, std::string>;

// A branch of the group ends with a value also when it is stopped: asio's own error, which a
// stopped branch meets at its next wait, becomes its text.
template <class T>
asio::awaitable<std::expected<T, std::string>> quietly(asio::awaitable<std::expected<T, std::string>> branch) {
  try {
    co_return co_await std::move(branch);
  } catch (const std::system_error& error) {
    co_return std::unexpected(posix::error_text(error.code()));
  }
}

// The child's exit, then the time its streams are still given.
asio::awaitable<ExitEnd> exit_then_drain(ChildProcess& child, std::chrono::milliseconds drain) {
  if (auto exit = co_await child.exited(); !exit) co_return std::unexpected(exit.error());
  asio::steady_timer timer(co_await asio::this_coro::executor, drain);
  co_await timer.async_wait(asio::use_awaitable);
  co_return Drained{};
}

// The group stops the rest at the completion that decides it: a failure, the end of the second
// reading, or the end of the drain.
struct Decides {
  int readings_left = 2;

  template <class End>
  asio::cancellation_type_t operator()(const std::exception_ptr& fault, const End& end) {
    if constexpr (std::is_same_v<End, ReadEnd>) {
      if (!fault && end && --readings_left > 0) return asio::cancellation_type::none;
    }
    return asio::cancellation_type::terminal;
  }
};

}  // namespace

asio::awaitable<std::expected<ExitStatus, std::string>> finish_child(ChildProcess& child, StreamReading read_stdout,
                                                                     StreamReading read_stderr,
                                                                     std::chrono::milliseconds drain) {
  const auto executor = co_await asio::this_coro::executor;
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(executor, quietly(std::move(read_stdout)), asio::experimental::deferred),
      asio::co_spawn(executor, quietly(std::move(read_stderr)), asio::experimental::deferred),
      asio::co_spawn(executor, quietly(exit_then_drain(child, drain)), asio::experimental::deferred));
  auto [order, stdout_fault, stdout_end, stderr_fault, stderr_end, exit_fault, exit_end] =
      co_await std::move(group).async_wait(Decides{}, asio::use_awaitable);
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
    throw std::system_error(asio::error::operation_aborted);

  // The completion that decided the group, read again in the order they came.
  int readings_ended = 0;
  for (const std::size_t branch : order) {
    if (branch == 2) {
      if (exit_fault) std::rethrow_exception(exit_fault);
      if (!exit_end) co_return std::unexpected(exit_end.error());
      // The child has ended and its drain is over: what still holds its output goes with its group.
      child.kill_group();
      break;
    }
    const auto& fault = branch == 0 ? stdout_fault : stderr_fault;
    const auto& end = branch == 0 ? stdout_end : stderr_end;
    if (fault) std::rethrow_exception(fault);
    if (!end) co_return std::unexpected(end.error());
    if (++readings_ended == 2) break;
  }
  co_return co_await child.wait();
}

}  // namespace platform::process
