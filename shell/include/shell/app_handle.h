#pragma once
// A handle to the built application, shared by plug-ins and command calls, usable from any thread.

#include "shell/context.h"
#include "shell/state_registry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

namespace detail {
struct Runtime;
}

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::Runtime> runtime);

  const AppContext& context() const;
  const StateRegistry& state() const;

  // Delivers an event with a JSON payload to the listeners of every page.
  void emit(std::string event, std::string json) const;

  // Makes the application the handler of links with one of `schemes` (compared without regard to
  // case): `listener` receives, on the main thread, the links that the application is started
  // with (launch arguments of such a scheme) before its windows open, and those that a later
  // launch hands over to this running instance before ending itself. Call while the plug-ins
  // initialise.
  using LinkListener = std::function<void(const AppHandle& app, std::vector<std::string> links)>;
  void handle_links(std::vector<std::string> schemes, LinkListener listener) const;

 private:
  std::shared_ptr<detail::Runtime> runtime_;
};

}  // namespace shell
