#pragma once

#include <sys/types.h>

namespace kestrel_bay::ytdlp {

// Tells, without waiting, whether a download's tool has finished in every way that its run
// waits for: it has exited, and no process holds its output pipes open any more, so reading
// them to their end and reaping the tool would complete at once.
class ToolWatch {
 public:
  struct Stream {
    int fd;
    bool ended = false;  // set by its reader in the same step that closes the pipe
  };

  ToolWatch(pid_t pid, int output_fd, int errors_fd) : output{output_fd}, errors{errors_fd}, pid_(pid) {}

  bool finished() const;

  Stream output;
  Stream errors;

 private:
  pid_t pid_;
};

}  // namespace kestrel_bay::ytdlp
