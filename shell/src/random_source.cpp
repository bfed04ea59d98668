/*
 * Fills a buffer from the kernel's getrandom. It loops because one call may return fewer bytes
 * than asked for.
 */
#include "shell/app.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace shell {

std::expected<void, std::string> system_random(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    ssize_t got = getrandom(buffer.data(), buffer.size(), 0);
    if (got < 0) {
      // An interrupted call is retried. Any other error returns strerror's text followed by "(os
      // error N)".
      if (errno == EINTR) continue;
      int error = errno;
      return std::unexpected(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
    }
    buffer = buffer.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

}  // namespace shell
