#include "platform/collect_output.h"

#include "platform/system_error.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/multiple_exceptions.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <array>
#include <exception>
#include <stdexcept>

namespace platform::process {

namespace {

using namespace asio::experimental::awaitable_operators;
using posix::error_text;

// A failed branch throws, so that the others are cancelled rather than awaited.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

asio::awaitable<std::string> read_to_end(asio::posix::stream_descriptor pipe) {
  std::string bytes;
  std::array<char, 8192> chunk;
  for (;;) {
    std::error_code error;
    const std::size_t count =
        co_await pipe.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
    bytes.append(chunk.data(), count);
    if (error == asio::error::eof) co_return bytes;
    if (error) throw Failure(error_text(error));
  }
}

asio::awaitable<ExitStatus> exit_status(ChildProcess& child) {
  auto status = co_await child.wait();
  if (!status) throw Failure(status.error());
  co_return *status;
}

// The text of the failure that came first; cancelled branches fail after it.
std::string failure_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const asio::multiple_exceptions& failures) {
    return failure_text(failures.first_exception());
  } catch (const Failure& single) {
    return single.what();
  }
}

}  // namespace

asio::awaitable<std::expected<Output, std::string>> collect_output(Command command) {
  command.pipe_stdout().pipe_stderr();
  auto child = command.spawn();
  if (!child) co_return std::unexpected(child.error());

  auto stdout_bytes = read_to_end(child->take_stdout());
  auto stderr_bytes = read_to_end(child->take_stderr());
  auto status = exit_status(*child);
  auto all = std::move(stdout_bytes) && std::move(stderr_bytes) && std::move(status);
  std::exception_ptr failure;
  try {
    auto [out, err, exit] = co_await std::move(all);
    co_return Output{exit, std::move(out), std::move(err)};
  } catch (...) {
    failure = std::current_exception();
  }
  co_return std::unexpected(failure_text(failure));
}

}  // namespace platform::process
