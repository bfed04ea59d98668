#include "platform/async_runtime.h"
#include "platform/line_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::process::LineReader;

// Every line a LineReader gives for the bytes written into a pipe by another thread.
std::vector<std::string> lines_of(const std::string& bytes) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::thread writer([&bytes, fd = ends[1]] {
    for (std::size_t written = 0; written < bytes.size();) {
      const auto count = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    ::close(fd);
  });
  auto read_all = [](int fd) -> asio::awaitable<std::vector<std::string>> {
    LineReader reader(asio::posix::stream_descriptor(platform::async::AsyncRuntime::instance().executor(), fd));
    std::vector<std::string> lines;
    for (;;) {
      auto line = co_await reader.next_line();
      if (!line) break;
      lines.push_back(std::move(*line));
    }
    co_return lines;
  };
  auto lines = platform::async::block_on(read_all(ends[0]));
  writer.join();
  return lines;
}

TEST(LineReader, SplitsLines) {
  const std::string long_line(20000, 'x');
  const std::string buffer_line(LineReader::buffer_size, 'y');
  // A carriage return as the last byte of one read and its line feed in the next.
  const std::string split_ending = std::string(LineReader::buffer_size - 1, 'z') + "\r\n";
  const struct {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"line feeds", "a\nb\n", {"a", "b"}},
      {"carriage return and line feed", "a\r\nb\r\n", {"a", "b"}},
      {"last line without a line feed", "a\nlast", {"a", "last"}},
      {"empty lines", "\n\nx\n\r\n", {"", "", "x", ""}},
      {"nothing", "", {}},
      {"a lone carriage return stays", "a\rb\nc\r", {"a\rb", "c\r"}},
      {"longer than the buffer", long_line + "\r\n" + long_line, {long_line, long_line}},
      {"exactly the buffer", buffer_line + "\n" + buffer_line, {buffer_line, buffer_line}},
      {"ending split across reads", split_ending + "next\n", {std::string(LineReader::buffer_size - 1, 'z'), "next"}},
      {"bytes kept as they are", std::string("\xFF\xFE\0x\n", 5), {std::string("\xFF\xFE\0x", 4)}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.bytes), c.lines) << c.name;
}

TEST(LineReader, ReadsManyLinesInOrder) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 100000; ++i) {
    expected.push_back(std::to_string(i));
    bytes += expected.back() + (i % 2 ? "\n" : "\r\n");
  }
  EXPECT_EQ(lines_of(bytes), expected);
}

// The reader tells whether its stream is over without reading: not while a writer holds the
// pipe, also when nothing is in it; yes once no writer does, also with bytes left unread; and yes
// once it has been closed.
TEST(LineReader, TellsWhetherItsStreamIsOver) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  LineReader reader(asio::posix::stream_descriptor(platform::async::AsyncRuntime::instance().executor(), ends[0]));
  EXPECT_FALSE(reader.drained());
  ASSERT_EQ(::write(ends[1], "unread\n", 7), 7);
  EXPECT_FALSE(reader.drained());
  ::close(ends[1]);
  EXPECT_TRUE(reader.drained());

  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  LineReader closed(asio::posix::stream_descriptor(platform::async::AsyncRuntime::instance().executor(), ends[0]));
  closed.close();
  EXPECT_TRUE(closed.drained());
  // The writer finds no reader left.
  pollfd writer{ends[1], POLLOUT, 0};
  EXPECT_EQ(::poll(&writer, 1, 0), 1);
  EXPECT_TRUE(writer.revents & POLLERR);
  ::close(ends[1]);
}

}  // namespace
