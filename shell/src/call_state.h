#pragma once
// The shell's bookkeeping of one command call: the answer is delivered exactly once, on the main
// thread, whoever gives it and from whatever thread.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace shell::detail {

std::string not_found_text(std::string_view name);
std::string dropped_text(std::string_view name);
// A command that the caller may call but that no module of this shell implements.
std::string unsupported_text(std::string_view name);

struct Answer {
  bool fulfilled = false;
  std::string body;  // a JSON text when fulfilled, the rejection text otherwise
};

class CallState {
 public:
  using Deliver = std::move_only_function<void(Answer)>;

  CallState(std::string name, Deliver deliver);

  // The first answer is queued for delivery, its text made valid UTF-8; later ones are ignored.
  void answer(Answer answer);
  // The call's resolver went away. While the shell is still dispatching the call it decides what to
  // answer; afterwards the call is rejected at once.
  void resolver_dropped();
  // The handler returned: an unhandled call is rejected with `unhandled`'s text ("not found" unless
  // the router knows better), a handled one dropped unanswered is rejected.
  using UnhandledText = std::string (*)(std::string_view name);
  void dispatch_finished(bool handled, UnhandledText unhandled = not_found_text);

 private:
  void answer_locked(Answer answer);

  std::mutex mutex_;
  std::string name_;
  Deliver deliver_;
  bool answered_ = false;
  bool dispatching_ = true;
  bool dropped_ = false;
};

}  // namespace shell::detail
