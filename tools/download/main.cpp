// download <link> <format> <size|null> <folder>: one download without a window. The tools are
// looked up beside this executable, as the application does. Each progress message is printed
// as the JSON text the page would get, one per line; the last line is the answer: the saved
// path, null when cancelled, or the message. Ctrl-C, SIGTERM and SIGHUP stop the download as
// quitting the application does; it then answers null.

#include "ytdlp/cancellation.h"
#include "ytdlp/download.h"

#include "platform/async_runtime.h"
#include "platform/child_process.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

using kestrel_bay::ytdlp::ActiveDownload;

class PrintingSink : public kestrel_bay::ytdlp::ProgressSink {
 public:
  std::expected<void, std::string> send(std::string json) override {
    std::lock_guard lock(mutex_);
    std::cout << json << std::endl;
    return {};
  }

 private:
  std::mutex mutex_;
};

std::optional<std::optional<std::uint64_t>> read_size(std::string_view text) {
  if (text == "null") return std::optional<std::uint64_t>();
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  const auto size = argc == 5 ? read_size(argv[3]) : std::nullopt;
  if (!size) {
    std::cerr << "usage: download <link> <format> <size in bytes|null> <folder>\n";
    return 2;
  }

  // Ctrl-C, SIGTERM and SIGHUP quit as the application does: the download is stopped as a
  // cancel stops it, and every tool still running goes with its group. They are taken by a thread
  // of their own, blocked everywhere else before any thread starts; children get a clean signal
  // mask from the spawn.
  sigset_t quitting;
  sigemptyset(&quitting);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&quitting, signal);
  pthread_sigmask(SIG_BLOCK, &quitting, nullptr);
  ActiveDownload active;
  std::thread([&active, quitting] {
    for (int signal = 0;;) {
      if (sigwait(&quitting, &signal) != 0) continue;
      active.stop_all(std::chrono::seconds(5));
      platform::process::stop_every_child();
    }
  }).detach();

  PrintingSink sink;
  const auto result =
      platform::async::block_on(kestrel_bay::ytdlp::run_download(argv[1], argv[2], *size, argv[4], sink, active));
  if (!result) {
    std::cout << result.error() << std::endl;
    return 1;
  }
  std::cout << result->value_or("null") << std::endl;
  return 0;
}
