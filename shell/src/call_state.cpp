#include "call_state.h"

#include "main_thread.h"

#include <platform/text.h>

#include <utility>

namespace shell::detail {

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string dropped_text(std::string_view name) { return "Command " + std::string(name) + " ended without an answer"; }

std::string unsupported_text(std::string_view name) { return std::string(name) + " is not supported by this shell"; }

CallState::CallState(std::string name, Deliver deliver) : name_(std::move(name)), deliver_(std::move(deliver)) {}

void CallState::answer(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_locked(std::move(answer));
}

void CallState::answer_locked(Answer answer) {
  if (answered_) return;
  answered_ = true;
  // The page reads every answer as UTF-8: bytes that are not are replaced here, as its decoder would
  // replace them, so that no answer carries them (a JSON text keeps its form: writers copy such
  // bytes only inside strings).
  if (!platform::text::is_valid_utf8(answer.body)) answer.body = platform::text::decode_utf8_lossy(answer.body);
  // The delivery owns window-system objects: it runs, and is destroyed, on the main thread.
  post_to_main([deliver = std::move(deliver_), answer = std::move(answer)]() mutable { deliver(std::move(answer)); });
}

void CallState::resolver_dropped() {
  std::lock_guard lock(mutex_);
  if (dispatching_) dropped_ = true;
  else answer_locked({false, dropped_text(name_)});
}

void CallState::dispatch_finished(bool handled, UnhandledText unhandled) {
  std::lock_guard lock(mutex_);
  dispatching_ = false;
  if (!handled) answer_locked({false, unhandled(name_)});
  else if (dropped_) answer_locked({false, dropped_text(name_)});
}

}  // namespace shell::detail
