#include "platform/line_reader.h"

#include <asio/buffer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <poll.h>

namespace platform::process {

LineReader::LineReader(asio::posix::stream_descriptor pipe) : pipe_(std::move(pipe)) {}

asio::awaitable<std::optional<std::string>> LineReader::next_line() {
  for (;;) {
    const std::size_t line_feed = pending_.find('\n', start_ + scanned_);
    if (line_feed != std::string::npos) {
      std::size_t end = line_feed;
      if (end > start_ && pending_[end - 1] == '\r') --end;
      std::string line = pending_.substr(start_, end - start_);
      start_ = line_feed + 1;
      scanned_ = 0;
      co_return line;
    }
    scanned_ = pending_.size() - start_;
    if (ended_) {
      if (scanned_ == 0) co_return std::nullopt;
      std::string last = pending_.substr(start_);
      start_ = pending_.size();
      scanned_ = 0;
      co_return last;
    }

    // Drop what was given out before the next read, so the buffer holds one line at most
    // besides the bytes of one read.
    pending_.erase(0, start_);
    start_ = 0;
    const std::size_t kept = pending_.size();
    pending_.resize(kept + buffer_size);
    std::error_code error;
    const std::size_t count = co_await pipe_.async_read_some(asio::buffer(pending_.data() + kept, buffer_size),
                                                             asio::redirect_error(asio::use_awaitable, error));
    pending_.resize(kept + count);
    if (error) {
      ended_ = true;
      pipe_.close(error);
    }
  }
}

void LineReader::close() {
  ended_ = true;
  std::error_code ignored;
  pipe_.close(ignored);
}

bool LineReader::drained() {
  if (ended_ || !pipe_.is_open()) return true;
  // A pipe without writers reports a hang-up, also while data is left in it.
  pollfd hang_up{pipe_.native_handle(), POLLIN, 0};
  return ::poll(&hang_up, 1, 0) == 1 && (hang_up.revents & POLLHUP);
}

}  // namespace platform::process
