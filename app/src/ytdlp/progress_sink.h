#pragma once

#include <expected>
#include <string>

namespace kestrel_bay::ytdlp {

// Where a download's progress messages go. The command bridge adapts its per-call channel to
// this, so the engine never sees the shell.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Hands one JSON message on without waiting; messages arrive in the order sent.
  virtual std::expected<void, std::string> send(std::string json) = 0;
};

}  // namespace kestrel_bay::ytdlp
