#pragma once

#include "platform/child_process.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <string>

namespace platform::process {

// Reading one of a child's output streams: nothing when it ended, or the failure that ended it.
using StreamReading = asio::awaitable<std::expected<void, std::string>>;

// How long a child's streams are still read once the child itself has exited.
inline constexpr std::chrono::milliseconds drain_bound{2000};

// Runs the readings of a child's two output streams and awaits its exit, all at once, then reaps
// it. Once the child itself has exited, the readings get `drain` more: a process it started may
// hold its output open for ever. They are then stopped, what they read stands, and the child's
// process group is killed. The result is the exit status, or the first failure among the readings
// and the wait, as a value: a reading stopped because of that failure adds none of its own.
// Cancelled from outside, it ends with asio's operation_aborted error as an exception.
asio::awaitable<std::expected<ExitStatus, std::string>> finish_child(ChildProcess& child, StreamReading read_stdout,
                                                                     StreamReading read_stderr,
                                                                     std::chrono::milliseconds drain = drain_bound);

}  // namespace platform::process
