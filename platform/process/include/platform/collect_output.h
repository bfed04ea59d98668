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
// the exit, all at once, without a limit on size. The error is a system error text; a child
// still running then is killed as its handle goes.
asio::awaitable<std::expected<Output, std::string>> collect_output(Command command);

}  // namespace platform::process
