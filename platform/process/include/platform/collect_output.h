#pragma once

#include "platform/child_process.h"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>

namespace platform::process {

struct Output {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Starts the command with both output streams piped, reads both to their end and awaits
// the exit, all at once, without a limit on size (as finish_child does: a stream that a process
// started by the child holds open is read for drain_bound after the child's exit, then the
// child's group is killed). The error is the first failure's system error text; a child still
// running then is killed as its handle goes.
asio::awaitable<std::expected<Output, std::string>> collect_output(Command command);

}  // namespace platform::process
