#include "ytdlp/tool_watch.h"

#include <poll.h>
#include <sys/wait.h>

namespace kestrel_bay::ytdlp {

namespace {

bool exited(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the reaping to the child's handle.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A pipe without writers reports a hang-up, also while data is left in it.
bool drained(const ToolWatch::Stream& stream) {
  if (stream.ended) return true;
  pollfd poll_fd{stream.fd, POLLIN, 0};
  return ::poll(&poll_fd, 1, 0) == 1 && (poll_fd.revents & POLLHUP);
}

}  // namespace

bool ToolWatch::finished() const { return exited(pid_) && drained(output) && drained(errors); }

}  // namespace kestrel_bay::ytdlp
