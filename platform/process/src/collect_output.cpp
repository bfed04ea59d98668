#include "platform/collect_output.h"

#include "platform/finish_child.h"
#include "platform/system_error.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace platform::process {

namespace {

using posix::error_text;

// Room reserved up front for a stream's bytes: a tool's whole answer fits without the string
// growing, since growing copies every byte into freshly mapped pages. Pages that are never
// written cost nothing.
constexpr std::size_t answer_room = std::size_t{32} << 20;
constexpr std::size_t message_room = std::size_t{64} << 10;
// A pipe holds 64 KiB: one read takes whatever the tool has written meanwhile.
constexpr std::size_t read_size = std::size_t{64} << 10;

StreamReading read_to_end(asio::posix::stream_descriptor pipe, std::string& bytes, std::size_t room) {
  bytes.reserve(room);
  for (;;) {
    // Straight into the string's own room; only what was read is kept.
    const std::size_t kept = bytes.size();
    bytes.resize(kept + read_size);
    std::error_code error;
    const std::size_t count = co_await pipe.async_read_some(asio::buffer(bytes.data() + kept, read_size),
                                                            asio::redirect_error(asio::use_awaitable, error));
    bytes.resize(kept + count);
    if (error == asio::error::eof) co_return std::expected<void, std::string>{};
    if (error) co_return std::unexpected(error_text(error));
  }
}

}  // namespace

asio::awaitable<std::expected<Output, std::string>> collect_output(Command command) {
  command.pipe_stdout().pipe_stderr();
  auto child = command.spawn();
  if (!child) co_return std::unexpected(child.error());

  Output output;
  auto reading_stdout = read_to_end(child->take_stdout(), output.stdout_bytes, answer_room);
  auto reading_stderr = read_to_end(child->take_stderr(), output.stderr_bytes, message_room);
  auto status = co_await finish_child(*child, std::move(reading_stdout), std::move(reading_stderr));
  if (!status) co_return std::unexpected(status.error());
  output.status = *status;
  co_return output;
}

}  // namespace platform::process
