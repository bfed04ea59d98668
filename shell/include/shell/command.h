#pragma once
// One command call from a page, as the shell hands it to a plug-in or to the application's handler.

#include "shell/app_handle.h"
#include "shell/permissions/check.h"

#include <platform/shared_end.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell {

namespace detail {
class CallState;
class Page;
}  // namespace detail

// The argument payload: a JSON text (the page always sends an object), or raw bytes when the page
// passed an ArrayBuffer or a typed array instead of arguments.
struct JsonPayload {
  std::string text;
};
struct BytesPayload {
  std::vector<std::uint8_t> bytes;
};
using Payload = std::variant<JsonPayload, BytesPayload>;

// Answers one call exactly once, from any thread; later answers are ignored. A resolver dropped
// without answering rejects its call, so the page never waits forever.
class InvokeResolver {
 public:
  explicit InvokeResolver(std::shared_ptr<detail::CallState> state);

  // Fulfils the page's promise with the value of a JSON text.
  void resolve(std::string json) const;
  // Rejects the page's promise with a text (the page receives it as a string).
  void reject(std::string message) const;

 private:
  static void drop(detail::CallState& state) noexcept;

  platform::SharedEnd<detail::CallState, &InvokeResolver::drop> state_;
};

// The window a call came from: its label, the address of its page and whether the shell served
// that page itself (local) or it came from elsewhere, and the way back to the page (for channels).
class CallingWindow {
 public:
  CallingWindow(std::string label, std::string url, bool local, std::weak_ptr<detail::Page> page);

  const std::string& label() const { return label_; }
  const std::string& url() const { return url_; }
  bool local() const { return local_; }
  const std::weak_ptr<detail::Page>& page() const { return page_; }

 private:
  std::string label_;
  std::string url_;
  bool local_;
  std::weak_ptr<detail::Page> page_;
};

struct CommandCall {
  std::string name;
  Payload payload;
  InvokeResolver resolver;
  CallingWindow window;
  AppHandle app;
  // For a core-module or plug-in command: the scope entries of the grants that admitted the call,
  // which the command checks its input against. Empty for the application's own commands.
  permissions::CommandScope scope = {};
};

}  // namespace shell
