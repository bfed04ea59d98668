#pragma once

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace platform::process {

// Reads one pipe line by line. The buffer only sets the size of a read: a longer line
// still comes out whole.
class LineReader {
 public:
  static constexpr std::size_t buffer_size = 8192;

  explicit LineReader(asio::posix::stream_descriptor pipe);

  // The next line without its line feed or carriage return and line feed; a last line
  // without a line feed counts. Nothing at the end of the stream or on a read error.
  asio::awaitable<std::optional<std::string>> next_line();

  // Whether the stream is over for this reader, without waiting: it has ended, or no process
  // holds the pipe's write end any more, so that reading it to its end would not wait.
  bool drained();

  // Reads no more: the pipe is closed, so a writer meets its end, and the stream is over.
  void close();

 private:
  asio::posix::stream_descriptor pipe_;
  std::string pending_;
  std::size_t start_ = 0;    // of the first line not yet given out
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
  bool ended_ = false;       // the pipe is closed in the same step
};

}  // namespace platform::process
