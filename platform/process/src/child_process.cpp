#include "platform/child_process.h"

#include "platform/async_runtime.h"
#include "platform/system_error.h"
#include "platform/unique_fd.h"

#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::process {

namespace {

using asio::posix::stream_descriptor;
using async::AsyncRuntime;
using posix::error_text;
using posix::system_error_text;
using posix::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Both ends close on exec: a child started by another thread at the same time must not
// inherit them, or our reader would never see the end of the stream.
std::expected<void, std::string> open_pipe(Pipe& pipe) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));
  pipe.read.reset(ends[0]);
  pipe.write.reset(ends[1]);
  return {};
}

class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// The child starts with no blocked signals and the default action for SIGPIPE, whatever
// the spawning thread or the rest of this process has set for itself.
int set_new_group_and_clean_signals(posix_spawnattr_t& attributes) {
  sigset_t none;
  sigset_t pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  if (int error = ::posix_spawnattr_setpgroup(&attributes, 0)) return error;
  if (int error = ::posix_spawnattr_setsigmask(&attributes, &none)) return error;
  if (int error = ::posix_spawnattr_setsigdefault(&attributes, &pipe_signal)) return error;
  return ::posix_spawnattr_setflags(&attributes,
                                    POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::optional<stream_descriptor> read_end(bool piped, Pipe& pipe) {
  if (!piped) return std::nullopt;
  return stream_descriptor(AsyncRuntime::instance().executor(), pipe.read.release());
}

// Through the system call: this C library's header declares pidfd_open without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

asio::awaitable<void> reap(pid_t pid, stream_descriptor pidfd) {
  for (;;) {
    std::error_code error;
    co_await pidfd.async_wait(stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
    if (reaped != 0 && !(reaped == -1 && errno == EINTR)) co_return;
  }
}

// A stream not piped, or taken already, is a fault of the caller; like an assertion, the fault
// names what was expected of the stream, not what was found.
stream_descriptor take_piped(std::optional<stream_descriptor>& stream, const char* expected) {
  if (!stream) throw std::logic_error(expected);
  return std::move(*std::exchange(stream, std::nullopt));
}

}  // namespace

ExitStatus ExitStatus::from_wait_status(int wait_status) {
  ExitStatus status;
  if (WIFSIGNALED(wait_status)) {
    status.signal_ = true;
    status.code_ = WTERMSIG(wait_status);
  } else {
    status.code_ = WEXITSTATUS(wait_status);
  }
  return status;
}

std::optional<int> ExitStatus::code() const {
  if (signal_) return std::nullopt;
  return code_;
}

std::optional<int> ExitStatus::signal() const {
  if (!signal_) return std::nullopt;
  return code_;
}

Command::Command(std::string program) : program_(std::move(program)) {}

Command& Command::arg(std::string argument) {
  args_.push_back(std::move(argument));
  return *this;
}

Command& Command::pipe_stdout() {
  pipe_stdout_ = true;
  return *this;
}

Command& Command::pipe_stderr() {
  pipe_stderr_ = true;
  return *this;
}

std::expected<ChildProcess, std::string> Command::spawn() const {
  Pipe out;
  Pipe err;
  if (pipe_stdout_)
    if (auto opened = open_pipe(out); !opened) return std::unexpected(opened.error());
  if (pipe_stderr_)
    if (auto opened = open_pipe(err); !opened) return std::unexpected(opened.error());

  SpawnSettings settings;
  int error = ::posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!error && pipe_stdout_)
    error = ::posix_spawn_file_actions_adddup2(&settings.actions, out.write.get(), STDOUT_FILENO);
  if (!error && pipe_stderr_)
    error = ::posix_spawn_file_actions_adddup2(&settings.actions, err.write.get(), STDERR_FILENO);
  if (!error) error = set_new_group_and_clean_signals(settings.attributes);
  if (error) return std::unexpected(system_error_text(error));

  std::vector<char*> argv;
  argv.reserve(args_.size() + 2);
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& argument : args_) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  error = ::posix_spawn(&pid, program_.c_str(), &settings.actions, &settings.attributes, argv.data(), environ);
  if (error) return std::unexpected(system_error_text(error));

  UniqueFd pidfd(open_pidfd(pid));
  if (pidfd.get() < 0) {
    const int open_error = errno;
    // Without a pidfd the exit cannot be awaited; the child has only just started.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(system_error_text(open_error));
  }
  auto& runtime = AsyncRuntime::instance();
  return ChildProcess(pid, stream_descriptor(runtime.executor(), pidfd.release()), read_end(pipe_stdout_, out),
                      read_end(pipe_stderr_, err));
}

ChildProcess::ChildProcess(pid_t pid, stream_descriptor pidfd, std::optional<stream_descriptor> stdout_pipe,
                           std::optional<stream_descriptor> stderr_pipe)
    : pid_(pid), pidfd_(std::move(pidfd)), stdout_(std::move(stdout_pipe)), stderr_(std::move(stderr_pipe)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      status_(other.status_),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill_and_reap_later();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    status_ = other.status_;
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { kill_and_reap_later(); }

void ChildProcess::kill_and_reap_later() noexcept {
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  // On the pidfd's own worker, where its wait completes.
  const auto worker = pidfd_.get_executor();
  asio::co_spawn(worker, reap(pid_, std::move(pidfd_)), asio::detached);
  pid_ = -1;
}

stream_descriptor ChildProcess::take_stdout() { return take_piped(stdout_, "stdout is piped"); }

stream_descriptor ChildProcess::take_stderr() { return take_piped(stderr_, "stderr is piped"); }

asio::awaitable<std::expected<ExitStatus, std::string>> ChildProcess::wait() {
  while (!status_) {
    std::error_code error;
    co_await pidfd_.async_wait(stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return std::unexpected(error_text(error));
    int wait_status = 0;
    const pid_t reaped = ::waitpid(pid_, &wait_status, WNOHANG);
    const int wait_error = errno;
    if (reaped == pid_) status_ = ExitStatus::from_wait_status(wait_status);
    else if (reaped == -1 && wait_error != EINTR) co_return std::unexpected(system_error_text(wait_error));
  }
  co_return *status_;
}

void ChildProcess::kill_group() const {
  if (pid_ > 0) ::killpg(pid_, SIGKILL);
}

}  // namespace platform::process
