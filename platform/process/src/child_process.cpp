#include "platform/child_process.h"

#include "child_environment.h"
#include "platform/async_runtime.h"
#include "platform/system_error.h"
#include "platform/unique_fd.h"

#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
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

// Each started child whose group has not been ended, by its id, which is also its group's:
// quitting kills those groups. A child leaves the list, with its group killed, under the same lock
// and before it is reaped, so quitting never signals an id that a reap has freed. Kept for the
// life of the process, since tasks may still end children while it exits.
class LiveChildren {
 public:
  static LiveChildren& instance() {
    static auto* children = new LiveChildren;
    return *children;
  }

  // Starts a child through `start` (which gives the new id or an error number) and lists it, in
  // one step, so that quitting either sees it or keeps it from starting.
  template <class Start>
  std::expected<pid_t, int> start(Start start) {
    std::lock_guard lock(mutex_);
    if (stopped_) return std::unexpected(ECANCELED);
    auto pid = start();
    if (pid) ids_.insert(*pid);
    return pid;
  }

  // For an unreaped child only: kills its group and unlists it.
  void end_group(pid_t pid) {
    std::lock_guard lock(mutex_);
    ::killpg(pid, SIGKILL);
    ids_.erase(pid);
  }

  // A child reaped by someone else (the system does that when SIGCHLD is ignored): its id may
  // already be another process's, so it is unlisted without a signal.
  void forget(pid_t pid) {
    std::lock_guard lock(mutex_);
    ids_.erase(pid);
  }

  // Kills every listed group; each leader is unreaped, so each id is still its group's.
  void stop_all() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const pid_t pid : ids_) ::killpg(pid, SIGKILL);
  }

 private:
  std::mutex mutex_;
  std::set<pid_t> ids_;
  bool stopped_ = false;
};

// Reaps a child if it has ended: its wait status, none while it still runs, or the error number
// when it is not ours to reap (ECHILD: reaped elsewhere).
std::expected<std::optional<int>, int> try_reap(pid_t pid, int options) {
  int wait_status = 0;
  for (;;) {
    const pid_t reaped = ::waitpid(pid, &wait_status, options);
    if (reaped == pid) return wait_status;
    if (reaped == 0) return std::nullopt;
    if (errno != EINTR) return std::unexpected(errno);
  }
}

// A child from its start until a handle owns it: dropped before that, its group is ended and it
// is reaped at once (it has only just started), so a failed hand-over leaves no process behind.
class StartedChild {
 public:
  explicit StartedChild(pid_t pid) : pid_(pid) {}
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;
  ~StartedChild() {
    if (pid_ <= 0) return;
    LiveChildren::instance().end_group(pid_);
    (void)try_reap(pid_, 0);
  }
  pid_t get() const { return pid_; }
  pid_t release() { return std::exchange(pid_, -1); }

 private:
  pid_t pid_;
};

// The descriptor becomes the stream's only once the runtime has taken it: until then it stays
// with `fd`, which closes it on every way out.
std::expected<stream_descriptor, std::string> adopt(const asio::io_context::executor_type& executor, UniqueFd& fd) {
  stream_descriptor stream(executor);
  std::error_code error;
  stream.assign(fd.get(), error);
  // The registration's error is the system's own number.
  if (error) return std::unexpected(system_error_text(error.value()));
  fd.release();
  return stream;
}

std::expected<std::optional<stream_descriptor>, std::string> adopt_read_end(
    const asio::io_context::executor_type& executor, bool piped, Pipe& pipe) {
  if (!piped) return std::nullopt;
  return adopt(executor, pipe.read);
}

// Through the system calls: this C library's header declares the pidfd calls without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void kill_through(int pidfd) { ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

// Whether the child of the pidfd has exited, looked at now. The runtime reports the exit once, as
// an edge: a wait started after that report was taken (by a wait since cancelled) would wait for
// ever, so every wait looks first.
bool exit_reported(int pidfd) {
  pollfd exit{pidfd, POLLIN, 0};
  return ::poll(&exit, 1, 0) == 1 && (exit.revents & POLLIN);
}

// Pauses a task briefly: a child reported as ended may still be on its way out, and the pidfd
// reports the exit once only.
asio::awaitable<void> pause_briefly(stream_descriptor& pidfd) {
  asio::steady_timer pause(pidfd.get_executor(), std::chrono::milliseconds(1));
  std::error_code ignored;
  co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// Reaps a child whose group has been ended, once it has gone. A failed wait on its pidfd does not
// give it up: it is looked at again a moment later until it can be reaped.
asio::awaitable<void> reap(pid_t pid, stream_descriptor pidfd) {
  for (;;) {
    const auto reaped = try_reap(pid, WNOHANG);
    if (!reaped || *reaped) co_return;
    // Reported as ended while its last threads still go: the status follows in a moment.
    if (exit_reported(pidfd.native_handle())) {
      co_await pause_briefly(pidfd);
      continue;
    }
    std::error_code error;
    co_await pidfd.async_wait(stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_await pause_briefly(pidfd);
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

Command& Command::env(std::string name, std::string value) {
  env_.insert_or_assign(std::move(name), std::move(value));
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

  // The child's descriptors: null input, the pipes' write ends as its outputs, and nothing
  // else, however the rest of this process (a library, another thread) opened its own.
  SpawnSettings settings;
  int error = ::posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!error && pipe_stdout_)
    error = ::posix_spawn_file_actions_adddup2(&settings.actions, out.write.get(), STDOUT_FILENO);
  if (!error && pipe_stderr_)
    error = ::posix_spawn_file_actions_adddup2(&settings.actions, err.write.get(), STDERR_FILENO);
  if (!error) error = ::posix_spawn_file_actions_addclosefrom_np(&settings.actions, STDERR_FILENO + 1);
  if (!error) error = set_new_group_and_clean_signals(settings.attributes);
  if (error) return std::unexpected(system_error_text(error));

  std::vector<char*> argv;
  argv.reserve(args_.size() + 2);
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& argument : args_) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const detail::ChildEnvironment environment(environ, env_);

  const auto started = LiveChildren::instance().start([&]() -> std::expected<pid_t, int> {
    pid_t pid = 0;
    const int spawn_error = ::posix_spawn(&pid, program_.c_str(), &settings.actions, &settings.attributes, argv.data(),
                                          environment.entries());
    if (spawn_error) return std::unexpected(spawn_error);
    return pid;
  });
  if (!started) return std::unexpected(system_error_text(started.error()));
  StartedChild child(*started);

  // Every descriptor stays with its owner here until the runtime has taken all of them.
  UniqueFd pidfd(open_pidfd(child.get()));
  if (pidfd.get() < 0) return std::unexpected(system_error_text(errno));
  const auto executor = AsyncRuntime::instance().executor();
  auto pidfd_stream = adopt(executor, pidfd);
  if (!pidfd_stream) return std::unexpected(pidfd_stream.error());
  auto stdout_stream = adopt_read_end(executor, pipe_stdout_, out);
  if (!stdout_stream) return std::unexpected(stdout_stream.error());
  auto stderr_stream = adopt_read_end(executor, pipe_stderr_, err);
  if (!stderr_stream) return std::unexpected(stderr_stream.error());
  return ChildProcess(child.release(), std::move(*pidfd_stream), std::move(*stdout_stream), std::move(*stderr_stream));
}

ChildProcess::ChildProcess(pid_t pid, stream_descriptor pidfd, std::optional<stream_descriptor> stdout_pipe,
                           std::optional<stream_descriptor> stderr_pipe)
    : pid_(pid), pidfd_(std::move(pidfd)), stdout_(std::move(stdout_pipe)), stderr_(std::move(stderr_pipe)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      exited_(other.exited_),
      group_ended_(other.group_ended_),
      reaped_elsewhere_(other.reaped_elsewhere_),
      status_(other.status_),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    end_and_reap_later();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    exited_ = other.exited_;
    group_ended_ = other.group_ended_;
    reaped_elsewhere_ = other.reaped_elsewhere_;
    status_ = other.status_;
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { end_and_reap_later(); }

void ChildProcess::end_group() {
  if (pid_ <= 0 || group_ended_ || status_ || reaped_elsewhere_) return;
  group_ended_ = true;
  LiveChildren::instance().end_group(pid_);
}

void ChildProcess::end_and_reap_later() noexcept {
  if (pid_ <= 0 || status_ || reaped_elsewhere_) return;
  end_group();
  // The child itself too, through the pidfd, which names it even if it has left its group.
  kill_through(pidfd_.native_handle());
  // On the pidfd's own worker, where its wait completes.
  const auto worker = pidfd_.get_executor();
  asio::co_spawn(worker, reap(pid_, std::move(pidfd_)), asio::detached);
  pid_ = -1;
}

stream_descriptor ChildProcess::take_stdout() { return take_piped(stdout_, "stdout is piped"); }

stream_descriptor ChildProcess::take_stderr() { return take_piped(stderr_, "stderr is piped"); }

asio::awaitable<std::expected<void, std::string>> ChildProcess::await_exit() {
  if (status_) co_return std::expected<void, std::string>{};
  if (!has_exited()) {
    std::error_code error;
    co_await pidfd_.async_wait(stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return std::unexpected(error_text(error));
  }
  exited_ = true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    const int wait_error = errno;
    if (wait_error == ECHILD && !reaped_elsewhere_) {
      reaped_elsewhere_ = true;
      LiveChildren::instance().forget(pid_);
    }
    co_return std::unexpected(system_error_text(wait_error));
  }
  co_return std::expected<void, std::string>{};
}

bool ChildProcess::has_exited() { return status_ || exited_ || exit_reported(pidfd_.native_handle()); }

asio::awaitable<std::expected<ExitStatus, std::string>> ChildProcess::wait() {
  if (status_) co_return *status_;
  if (auto exit = co_await await_exit(); !exit) co_return std::unexpected(exit.error());
  end_group();
  for (;;) {
    const auto reaped = try_reap(pid_, WNOHANG);
    if (!reaped) co_return std::unexpected(system_error_text(reaped.error()));
    if (*reaped) {
      status_ = ExitStatus::from_wait_status(**reaped);
      co_return *status_;
    }
    co_await pause_briefly(pidfd_);
  }
}

void ChildProcess::kill_group() {
  if (pid_ <= 0 || status_ || reaped_elsewhere_) return;
  if (!group_ended_) ::killpg(pid_, SIGKILL);
  kill_through(pidfd_.native_handle());
}

void stop_every_child() { LiveChildren::instance().stop_all(); }

}  // namespace platform::process
