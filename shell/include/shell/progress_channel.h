#pragma once
// A channel from one command call to a callback of the calling page. The page registers the
// callback and passes a reference to it inside the call's JSON arguments as a text
// "__CHANNEL__:<number>"; the native side opens the channel from that text.

#include "shell/command.h"

#include <platform/shared_end.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view channel_reference_prefix = "__CHANNEL__:";

// The callback number of a channel reference, or the shell's refusal quoting the text.
std::expected<std::uint32_t, std::string> parse_channel_reference(std::string_view reference);

// Dropping the channel sends the page's channel an end marker after the last message, upon which
// the page unregisters its callback.
class ProgressChannel {
 public:
  static std::expected<ProgressChannel, std::string> open(std::string_view reference, const CallingWindow& window);

  // Hands one JSON text to the page's callback without waiting; messages arrive in send order.
  // Safe from any thread. Messages to a page that has gone are dropped.
  void send(std::string json) const;

  std::uint32_t id() const;

 private:
  struct State;
  explicit ProgressChannel(std::shared_ptr<State> state);
  static void close(State& state) noexcept;

  platform::SharedEnd<State, &ProgressChannel::close> state_;
};

}  // namespace shell
