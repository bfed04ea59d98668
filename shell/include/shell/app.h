#pragma once
// Assembling, building and running an application on the shell.

#include "shell/app_handle.h"
#include "shell/command.h"
#include "shell/context.h"
#include "shell/state_registry.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A service that pages reach through commands named "plugin:<name>|<command>".
class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const = 0;
  // Called once when the application is built, in the order of registration.
  virtual std::expected<void, std::string> init(const AppHandle&) { return {}; }
  // Injected into every page at document start, after the page API scripts; empty for none.
  virtual std::string_view page_script() const { return {}; }
  // A call of one of this plug-in's commands, after the permission check (call.scope holds the
  // granted scope). Returns false, with the call left unanswered, for a command it does not have.
  virtual bool handle(std::string_view command, CommandCall call) = 0;
};

// The application's own commands: true when handled; false (call unanswered) when not.
using CommandHandler = std::function<bool(CommandCall)>;
// The application's own further condition on calls of core-module and plug-in commands, asked after
// the shell has found the call granted by the context's permission state; the error is the
// rejection text.
using CommandCheck = std::function<std::expected<void, std::string>(const CommandCall&)>;
// Told, on the main thread, that a window's page was replaced by a new document (a reload, or a
// navigation to another of the application's pages). What the old document registered (event
// listeners, progress channels) no longer reaches the window by then, so the application stops what
// that page started. Not told of a window's first page.
using PageReplaced = std::function<void(const AppHandle& app, std::string_view window)>;
// Fills the buffer with random bytes.
using RandomSource = std::function<std::expected<void, std::string>(std::span<std::uint8_t>)>;

// The system's random source (getrandom).
std::expected<void, std::string> system_random(std::span<std::uint8_t> buffer);

namespace detail {
class Backend;
}

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  const AppHandle& handle() const { return handle_; }

 private:
  friend class AppBuilder;
  friend int run_event_loop(App app);
  App(AppHandle handle, std::unique_ptr<detail::Backend> backend);

  AppHandle handle_;
  std::unique_ptr<detail::Backend> backend_;
};

class AppBuilder {
 public:
  // The shell's defaults: a per-launch invoke key of 16 bytes from `random`, the page's bridge
  // script, the default application menu, no plug-ins, no state, a handler that handles nothing and
  // no further check beyond the context's permission state and nothing done when a page is replaced.
  // Fails when the random source fails.
  static std::expected<AppBuilder, std::string> with_defaults(const RandomSource& random = system_random);

  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  // See StateRegistry::manage: a second registration of a type ends the process.
  template <class T, class... Args>
  AppBuilder& manage(Args&&... args) {
    state_.manage<T>(std::forward<Args>(args)...);
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& command_check(CommandCheck check);
  AppBuilder& on_page_replaced(PageReplaced hook);

  // Initialises the plug-ins in order of registration and connects to the window system.
  std::expected<App, std::string> build(AppContext context) &&;

 private:
  explicit AppBuilder(std::string invoke_key);

  std::string invoke_key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateRegistry state_;
  CommandHandler handler_;
  CommandCheck check_;
  PageReplaced page_replaced_;
};

// Runs the main loop on the calling (main) thread: the configured windows open when it starts.
// SIGTERM, SIGINT and SIGHUP quit the loop as the Quit action does, and from then on are ignored
// until the process ends. Returns the loop's exit code, 0 after a normal quit.
int run_event_loop(App app);

}  // namespace shell
