#pragma once

#include "platform/child_process.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <variant>

namespace platform::process {

// Reading one of a child's output streams: nothing when it ended, or the failure that ended it.
using StreamReading = asio::awaitable<std::expected<void, std::string>>;

// How long a child's streams are still read once the child itself has exited.
inline constexpr std::chrono::milliseconds drain_bound{2000};

// A request from outside to stop a child's run. It comes too late once `run_over` holds: the child
// has exited and nothing holds its streams open any more, so its end is already there to be read.
struct StopRequest {
  asio::awaitable<void> requested;
  std::function<bool()> run_over;
};

// A run that a stop ended before the child did.
struct Stopped {};

// How a child's run ended: with the child's exit status, or stopped.
using ChildEnd = std::variant<ExitStatus, Stopped>;

// Runs a child to its end: the readings of its two output streams, its exit and the stop, all at
// once, in one group. The run has ended when the child has exited and both readings are over. Once
// the child has exited, the readings get `drain` more, since a process it started may hold its
// output open for ever; they are then stopped, and what they read stands. A stop ends the run at
// once, unless the run is over already. The first failure of a reading or of the wait for the exit
// ends it too, and is the result, as a value. At every end, the child's process group is killed
// before the child is reaped, so nothing it started outlives the run. Cancelled from outside, it
// ends with asio's operation_aborted error as an exception, and the child's handle ends the rest.
asio::awaitable<std::expected<ChildEnd, std::string>> finish_child(ChildProcess& child, StreamReading read_stdout,
                                                                   StreamReading read_stderr, StopRequest stop,
                                                                   std::chrono::milliseconds drain = drain_bound);

// The same for a run that nothing but its own end stops.
asio::awaitable<std::expected<ExitStatus, std::string>> finish_child(ChildProcess& child, StreamReading read_stdout,
                                                                     StreamReading read_stderr,
                                                                     std::chrono::milliseconds drain = drain_bound);

}  // namespace platform::process
