#pragma once
// The engine's progress sink over the page's channel of one download call.

#include "shell/progress_channel.h"
#include "ytdlp/progress_sink.h"

namespace kestrel_bay {

class ChannelSink final : public ytdlp::ProgressSink {
 public:
  explicit ChannelSink(shell::ProgressChannel channel) : channel_(std::move(channel)) {}

  // The shell queues the message for the page and drops it if the page has gone, so a send
  // never fails here.
  std::expected<void, std::string> send(std::string json) override {
    channel_.send(std::move(json));
    return {};
  }

 private:
  shell::ProgressChannel channel_;
};

}  // namespace kestrel_bay
