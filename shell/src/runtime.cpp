/*
 * Routes page calls and links for a built application. dispatch sends names the permissions module
 * guards through admission, where the permission state is checked first and then the application's
 * own check. An admitted call goes, with its scope, to the plug-in named in it. Any other name
 * goes to the application's handler. Links are matched against the handlers' schemes without
 * regard to case, and AppHandle gives commands access to the runtime and posts events to the main
 * thread.
 */
#include "runtime.h"

#include "main_thread.h"

#include "shell/permissions/state.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace shell {
namespace detail {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// "plugin:<name>|<command>" split into name and command; only called for guarded names.
std::pair<std::string_view, std::string_view> plugin_command(std::string_view name) {
  // Example: "plugin:fs|read" gives {"fs", "read"}. Without a bar, both parts are the whole rest,
  // because npos + 1 wraps to 0.
  name.remove_prefix(plugin_prefix.size());
  auto bar = name.find('|');
  return {name.substr(0, bar), name.substr(bar + 1)};
}

// The scheme of an absolute URI ("<letter>[letters, digits, +, -, .]:…"), or nothing.
std::optional<std::string_view> scheme_of(std::string_view text) {
  auto colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  auto scheme = text.substr(0, colon);
  auto valid = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; };
  if (!std::ranges::all_of(scheme, valid)) return std::nullopt;
  return scheme;
}

bool has_scheme(const Runtime::LinkHandler& handler, std::string_view link) {
  auto scheme = scheme_of(link);
  auto same = [&](std::string_view wanted) {
    return std::ranges::equal(wanted, *scheme,
                              [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
  };
  // The short-circuit keeps `same` from dereferencing the scheme when the text has none.
  return scheme && std::ranges::any_of(handler.schemes, same);
}

// Each window has one web view, which carries the window's label.
permissions::Caller caller_of(const CallingWindow& window) {
  return {.origin = window.local() ? permissions::Caller::Origin::local : permissions::Caller::Origin::remote,
          .url = window.url(),
          .window = window.label(),
          .web_view = window.label()};
}

// A context without a permission state grants nothing.
std::expected<permissions::CommandScope, std::string> admit(const Runtime& runtime, const CommandCall& call) {
  // A default-constructed state serves when the context has none.
  static const PermissionState none;
  const PermissionState& state = runtime.context.permissions ? *runtime.context.permissions : none;
  // The permission scope is what gets returned. The application's check can only veto; it never
  // changes the scope.
  auto scope = permissions::check_command(state.resolved, call.name, caller_of(call.window));
  if (!scope) return scope;
  if (auto allowed = runtime.check(call); !allowed) return std::unexpected(std::move(allowed.error()));
  return scope;
}

}  // namespace

void Runtime::dispatch(CommandCall call, CallState& state) {
  if (!permissions::is_guarded_command(call.name)) {
    state.dispatch_finished(handler(std::move(call)));
    return;
  }
  auto scope = admit(*this, call);
  if (!scope) {
    // The call is answered here, so dispatch is reported as finished (true).
    call.resolver.reject(std::move(scope.error()));
    state.dispatch_finished(true);
    return;
  }
  call.scope = std::move(*scope);
  auto [module, command_view] = plugin_command(call.name);
  auto plugin = std::ranges::find_if(plugins, [&](const auto& p) { return p->name() == module; });
  std::string command(command_view);  // the call, and with it its name, moves into the plug-in
  // The result is false when no plug-in has that name or when the matching plug-in declines the
  // command.
  bool handled = plugin != plugins.end() && (*plugin)->handle(command, std::move(call));
  state.dispatch_finished(handled, unsupported_text);
}

bool Runtime::takes_link(std::string_view text) const {
  return std::ranges::any_of(link_handlers, [&](const LinkHandler& handler) { return has_scheme(handler, text); });
}

// A link whose scheme several handlers take goes to each of them. Every handler gets its links in
// their original order, and a handler with no match is not called.
void Runtime::open_links(const AppHandle& app, const std::vector<std::string>& links) const {
  for (const auto& handler : link_handlers) {
    std::vector<std::string> taken;
    std::ranges::copy_if(links, std::back_inserter(taken), [&](const auto& link) { return has_scheme(handler, link); });
    if (!taken.empty()) handler.listener(app, std::move(taken));
  }
}

}  // namespace detail

AppHandle::AppHandle(std::shared_ptr<detail::Runtime> runtime) : runtime_(std::move(runtime)) {}

const AppContext& AppHandle::context() const { return runtime_->context; }

const StateRegistry& AppHandle::state() const { return runtime_->state; }

void AppHandle::emit(std::string event, std::string json) const {
  // The shared runtime is captured, which keeps it alive until the task runs.
  detail::post_to_main(
      [runtime = runtime_, event = std::move(event), json = std::move(json)] { runtime->events.emit(event, json); });
}

void AppHandle::handle_links(std::vector<std::string> schemes, LinkListener listener) const {
  runtime_->link_handlers.push_back({std::move(schemes), std::move(listener)});
}

}  // namespace shell
