/*
 * Assembles an App from the builder's settings. with_defaults draws a random 16-byte invoke key
 * written as 32 hex digits; the setters replace defaults that handle no command, allow every call
 * and ignore page replacements. build, callable only on an rvalue, moves everything into a shared
 * Runtime with the core modules ahead of the registered plugins. It then rejects duplicate plugin
 * names, composes the page scripts, initialises each plugin in order and creates the backend; the
 * first failure ends the build with its message.
 */
#include "shell/app.h"

#include "backend.h"
#include "core_modules.h"
#include "page_scripts.h"
#include "runtime.h"

#include <algorithm>
#include <array>
#include <set>

namespace shell {
namespace {

// Two lowercase hex digits per byte, high nibble first: 0x3a gives "3a".
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (auto byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xf];
  }
  return text;
}

// The bridge script with the invoke key comes first, then the context's page API scripts when
// page_api is on, then each plugin's non-empty page script in plugin order.
std::vector<std::string> page_scripts(const detail::Runtime& runtime) {
  std::vector<std::string> scripts{detail::bridge_script(runtime.invoke_key)};
  if (runtime.context.config.page_api)
    scripts.insert(scripts.end(), runtime.context.page_api_scripts.begin(), runtime.context.page_api_scripts.end());
  for (const auto& plugin : runtime.plugins)
    if (!plugin->page_script().empty()) scripts.emplace_back(plugin->page_script());
  return scripts;
}

// A second insert of the same name fails, so the message names the first name seen twice.
std::expected<void, std::string> check_unique_names(const std::vector<std::unique_ptr<Plugin>>& plugins) {
  std::set<std::string_view> names;
  for (const auto& plugin : plugins)
    if (!names.insert(plugin->name()).second)
      return std::unexpected("plugin " + std::string(plugin->name()) + " is registered twice");
  return {};
}

}  // namespace

std::expected<AppBuilder, std::string> AppBuilder::with_defaults(const RandomSource& random) {
  std::array<std::uint8_t, 16> key{};
  if (auto filled = random(key); !filled)
    return std::unexpected("failed to generate the invoke key: " + filled.error());
  return AppBuilder(hex(key));
}

AppBuilder::AppBuilder(std::string invoke_key)
    : invoke_key_(std::move(invoke_key)),
      handler_([](CommandCall) { return false; }),
      check_([](const CommandCall&) -> std::expected<void, std::string> { return {}; }),
      page_replaced_([](const AppHandle&, std::string_view) {}) {}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::command_check(CommandCheck check) {
  check_ = std::move(check);
  return *this;
}

AppBuilder& AppBuilder::on_page_replaced(PageReplaced hook) {
  page_replaced_ = std::move(hook);
  return *this;
}

std::expected<App, std::string> AppBuilder::build(AppContext context) && {
  auto runtime = std::make_shared<detail::Runtime>();
  runtime->context = std::move(context);
  runtime->state = std::move(state_);
  // Core modules come first, so their page scripts come first and they are initialised before the
  // registered plugins.
  runtime->plugins = detail::core_modules(*runtime);
  std::ranges::move(plugins_, std::back_inserter(runtime->plugins));
  runtime->handler = std::move(handler_);
  runtime->check = std::move(check_);
  runtime->page_replaced = std::move(page_replaced_);
  runtime->invoke_key = std::move(invoke_key_);
  if (auto unique = check_unique_names(runtime->plugins); !unique) return std::unexpected(unique.error());
  runtime->page_scripts = page_scripts(*runtime);

  AppHandle handle(runtime);
  // When one plugin fails to initialise, the build stops and the plugins after it are not
  // initialised.
  for (const auto& plugin : runtime->plugins)
    if (auto ready = plugin->init(handle); !ready)
      return std::unexpected("plugin " + std::string(plugin->name()) + " failed to initialise: " + ready.error());

  auto backend = detail::create_backend(runtime);
  if (!backend) return std::unexpected(backend.error());
  return App(std::move(handle), std::move(*backend));
}

App::App(AppHandle handle, std::unique_ptr<detail::Backend> backend)
    : handle_(std::move(handle)), backend_(std::move(backend)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

// Consumes the App and returns the exit code from the backend's run.
int run_event_loop(App app) { return app.backend_->run(); }

}  // namespace shell
