/*
 * Lets a command stream messages back to the page that called it. A channel is opened from a
 * reference naming a bridge callback number. Each send is numbered and posted to the main thread,
 * and close posts a final end marker. All copies of a channel share one State, whose mutex keeps
 * numbering and queueing in a single step. The page is held only weakly, so messages posted after
 * it is gone are dropped.
 */
#include "shell/progress_channel.h"

#include "main_thread.h"
#include "page.h"

#include <charconv>
#include <mutex>
#include <string>
#include <utility>

namespace shell {

// The digits after the prefix must be non-empty, consume the rest of the text and fit 32 bits.
// Prefix plus "42" gives 42, while a trailing "x" or a value of 4294967296 is refused.
std::expected<std::uint32_t, std::string> parse_channel_reference(std::string_view reference) {
  std::uint32_t id = 0;
  if (reference.starts_with(channel_reference_prefix)) {
    auto digits = reference.substr(channel_reference_prefix.size());
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) return id;
  }
  return std::unexpected("invalid channel reference \"" + std::string(reference) + "\", expected " +
                         std::string(channel_reference_prefix) + "<number>");
}

struct ProgressChannel::State {
  std::uint32_t callback = 0;
  std::weak_ptr<detail::Page> page;
  std::mutex mutex;  // numbering and queueing happen together, so the queue is in send order
  std::uint64_t next_index = 0;
};

std::expected<ProgressChannel, std::string> ProgressChannel::open(std::string_view reference,
                                                                  const CallingWindow& window) {
  auto callback = parse_channel_reference(reference);
  if (!callback) return std::unexpected(callback.error());
  auto state = std::make_shared<State>();
  state->callback = *callback;
  state->page = window.page();
  return ProgressChannel(std::move(state));
}

ProgressChannel::ProgressChannel(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::uint32_t ProgressChannel::id() const { return state_->callback; }

// Taking the index and posting happen under one lock, so from two threads message 3 is always
// queued before message 4. The page receives {"index":3,"message":<json>}, with `json` inserted
// verbatim.
void ProgressChannel::send(std::string json) const {
  std::lock_guard lock(state_->mutex);
  detail::post_to_main(
      [page = state_->page, callback = state_->callback, index = state_->next_index++, json = std::move(json)] {
        if (auto target = page.lock())
          target->run_callback(callback, R"({"index":)" + std::to_string(index) + R"(,"message":)" + json + "}");
      });
}

// Uses the same counter, so the end marker {"index":N,"end":true} follows every message already
// sent.
void ProgressChannel::close(State& state) noexcept {
  std::lock_guard lock(state.mutex);
  detail::post_to_main([page = state.page, callback = state.callback, index = state.next_index++] {
    if (auto target = page.lock())
      target->run_callback(callback, R"({"index":)" + std::to_string(index) + R"(,"end":true})");
  });
}

}  // namespace shell
