// download <link> <format> <size|null> <folder>: one download without a window. The tools are
// looked up beside this executable, as the application does. Each progress message is printed
// as the JSON text the page would get, one per line; the last line is the answer: the saved
// path, null when cancelled, or the message. Ctrl-C, SIGTERM and SIGHUP stop the download as
// quitting the application does; it then answers null.

#include "ytdlp/cancellation.h"
#include "ytdlp/download.h"

#include "platform/async_runtime.h"
#include "platform/child_process.h"
#include "platform/unique_fd.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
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

// Ctrl-C, SIGTERM and SIGHUP quit as the application does: the download is stopped as a cancel
// stops it, and every tool still running goes with its group. The signals stay blocked in every
// thread for the whole run (children get a clean signal mask from the spawn) and are taken by a
// thread of this object's, which is joined before the download's state goes: a signal at any
// moment, the very end included, meets a live state or none.
class QuitOnSignals {
 public:
  // Before any other thread starts, so that each inherits the blocked signals.
  explicit QuitOnSignals(ActiveDownload& active) {
    sigset_t quitting;
    sigemptyset(&quitting);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&quitting, signal);
    pthread_sigmask(SIG_BLOCK, &quitting, nullptr);
    signals_.reset(::signalfd(-1, &quitting, SFD_CLOEXEC));
    over_.reset(::eventfd(0, EFD_CLOEXEC));
    thread_ = std::thread([this, &active] { take_signals(active); });
  }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;
  ~QuitOnSignals() {
    const std::uint64_t one = 1;
    (void)!::write(over_.get(), &one, sizeof one);
    thread_.join();
  }

 private:
  void take_signals(ActiveDownload& active) {
    for (;;) {
      pollfd watched[] = {{signals_.get(), POLLIN, 0}, {over_.get(), POLLIN, 0}};
      if (::poll(watched, 2, -1) < 0) continue;
      if (watched[1].revents) return;
      signalfd_siginfo taken;
      if (::read(signals_.get(), &taken, sizeof taken) != sizeof taken) continue;
      active.stop_all(std::chrono::seconds(5));
      platform::process::stop_every_child();
    }
  }

  platform::posix::UniqueFd signals_;
  platform::posix::UniqueFd over_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto size = argc == 5 ? read_size(argv[3]) : std::nullopt;
  if (!size) {
    std::cerr << "usage: download <link> <format> <size in bytes|null> <folder>\n";
    return 2;
  }

  ActiveDownload active;
  const QuitOnSignals quit_on_signals(active);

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
