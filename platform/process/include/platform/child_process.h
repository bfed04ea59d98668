#pragma once

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <sys/types.h>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::process {

// How a child process ended: a normal exit with a code, or death by a signal.
class ExitStatus {
 public:
  ExitStatus() = default;
  static ExitStatus from_wait_status(int wait_status);

  // A normal exit with code 0.
  bool success() const { return !signal_ && code_ == 0; }
  // The exit code, when the process exited normally.
  std::optional<int> code() const;
  // The signal that ended the process, when it died by one.
  std::optional<int> signal() const;

 private:
  int code_ = 0;
  bool signal_ = false;
};

class ChildProcess;

// A program to start, with its arguments as byte strings; no shell is involved.
// Every child gets the null device as standard input, leads a process group of its own
// (so killing the group reaches whatever it starts), inherits the environment (but for the
// variables that `env` sets), the working directory and, unless piped, standard output and
// standard error. No other descriptor of this process reaches it, whether or not it closes on exec.
class Command {
 public:
  explicit Command(std::string program);

  Command& arg(std::string argument);
  // Sets a variable of the child's environment, in place of the one it would inherit.
  Command& env(std::string name, std::string value);
  Command& pipe_stdout();
  Command& pipe_stderr();

  const std::string& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }

  // The started child, or the system error text (a missing program gives
  // "No such file or directory (os error 2)"). A child that was started but could not be
  // handed over is killed and reaped before the error is given; nothing of it is left.
  // Once stop_every_child has run, nothing starts: "Operation canceled (os error 125)".
  std::expected<ChildProcess, std::string> spawn() const;

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::map<std::string, std::string> env_;
  bool pipe_stdout_ = false;
  bool pipe_stderr_ = false;
};

// A started child, the one owner of its process and of its process group. The group is ended
// (SIGKILL) at every end of the child — its reap, and the drop of its handle — while the child is
// still unreaped, so that nothing it started outlives it and no signal can reach another process
// that took a freed id.
class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // A child not yet reaped: its group is killed and the reaping left to the runtime, without
  // blocking a thread.
  ~ChildProcess();

  // Also the id of the child's process group.
  pid_t pid() const { return pid_; }

  // The read end of a piped stream; throws std::logic_error when the stream was not piped
  // or has been taken already.
  asio::posix::stream_descriptor take_stdout();
  asio::posix::stream_descriptor take_stderr();

  // Awaits the exit without reaping: until the child is reaped its id, which is also its
  // group's, cannot be taken by another process. The error is a system error text, also when
  // the status can no longer be had (a child reaped elsewhere gives ECHILD).
  asio::awaitable<std::expected<void, std::string>> await_exit();

  // Awaits the exit, ends the child's group and reaps the child, without blocking a thread; a
  // reaped child gives its status again. The error is a system error text.
  asio::awaitable<std::expected<ExitStatus, std::string>> wait();

  // Whether the child has exited, looked at now.
  bool has_exited();

  // SIGKILL to the child and its whole process group while the child is unreaped; nothing once
  // it has been reaped. The outcome is not reported.
  void kill_group();

 private:
  friend class Command;
  ChildProcess(pid_t pid, asio::posix::stream_descriptor pidfd,
               std::optional<asio::posix::stream_descriptor> stdout_pipe,
               std::optional<asio::posix::stream_descriptor> stderr_pipe);
  // Kills the group and gives up its listing for quitting, once; the child's reap follows.
  void end_group();
  void end_and_reap_later() noexcept;

  pid_t pid_;
  asio::posix::stream_descriptor pidfd_;
  // Seen to have exited: the pidfd reports that once only, so it is kept here.
  bool exited_ = false;
  // The group has been killed and unlisted; the reap follows.
  bool group_ended_ = false;
  // The system reaped it (as it does when SIGCHLD is ignored): its id may be another process's
  // now, so nothing is sent to it any more.
  bool reaped_elsewhere_ = false;
  std::optional<ExitStatus> status_;
  std::optional<asio::posix::stream_descriptor> stdout_;
  std::optional<asio::posix::stream_descriptor> stderr_;
};

// Quitting: kills the process group of every child started by this process and not yet reaped,
// and refuses to start any child from now on. For the end of the process; it cannot be undone.
void stop_every_child();

}  // namespace platform::process
