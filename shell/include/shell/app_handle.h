#pragma once
// A handle to the built application, shared by plug-ins and command calls, usable from any thread.

#include "shell/context.h"
#include "shell/state_registry.h"

#include <memory>
#include <string>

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

 private:
  std::shared_ptr<detail::Runtime> runtime_;
};

}  // namespace shell
