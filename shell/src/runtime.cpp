#include "runtime.h"

#include "main_thread.h"

#include <algorithm>

namespace shell {
namespace detail {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// "plugin:<name>|<command>" split into name and command.
std::optional<std::pair<std::string_view, std::string_view>> plugin_command(std::string_view name) {
  if (!name.starts_with(plugin_prefix)) return std::nullopt;
  name.remove_prefix(plugin_prefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return std::pair{name.substr(0, bar), name.substr(bar + 1)};
}

}  // namespace

void Runtime::dispatch(CommandCall call, CallState& state) {
  bool handled = false;
  if (auto target = plugin_command(call.name)) {
    auto plugin = std::ranges::find_if(plugins, [&](const auto& p) { return p->name() == target->first; });
    if (plugin != plugins.end()) {
      if (auto allowed = check(call); !allowed) {
        call.resolver.reject(std::move(allowed.error()));
        handled = true;
      } else {
        std::string command(target->second);
        handled = (*plugin)->handle(command, std::move(call));
      }
    }
  } else {
    handled = handler(std::move(call));
  }
  state.dispatch_finished(handled);
}

}  // namespace detail

AppHandle::AppHandle(std::shared_ptr<detail::Runtime> runtime) : runtime_(std::move(runtime)) {}

const AppContext& AppHandle::context() const { return runtime_->context; }

const StateRegistry& AppHandle::state() const { return runtime_->state; }

void AppHandle::emit(std::string event, std::string json) const {
  detail::post_to_main([runtime = runtime_, event = std::move(event), json = std::move(json)] {
    runtime->events.emit(event, json);
  });
}

}  // namespace shell

