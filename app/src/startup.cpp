#include "startup.h"

#include "commands.h"

#include "ytdlp/cancellation.h"

#include "platform/child_process.h"
#include "shell/plugins.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace kestrel_bay {

namespace {

// How long quitting waits for the downloads to let go of their tools and temporary folders.
constexpr std::chrono::seconds stop_bound{5};

int fail(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  return startup_failure_status;
}

}  // namespace

void register_page_plugins(shell::AppBuilder& builder) {
  // The page's plug-ins are registered here, in this order: deep-link, dialog, opener.
  builder.plugin(shell::plugins::deep_link()).plugin(shell::plugins::dialog()).plugin(shell::plugins::opener());
}

int run_app(StartupParts parts) {
  auto builder = shell::AppBuilder::with_defaults(parts.random);
  if (!builder) return fail(builder.error());
  parts.register_plugins(*builder);
  builder->manage<ytdlp::ActiveDownload>();
  builder->invoke_handler(CommandDispatcher());
  // A replaced page can neither follow nor cancel the downloads it started, and its successor could
  // start another beside them: they stop as a cancel stops them.
  builder->on_page_replaced(
      [](const shell::AppHandle& app, std::string_view) { app.state().get<ytdlp::ActiveDownload>().stop_listed(); });

  auto context = create_context_on_thread(compiled_page_assets(), std::move(parts.assemble_context), parts.threads);
  if (!context) return fail(context.error());

  auto app = std::move(*builder).build(std::move(*context));
  if (!app) return fail("failed to start the app: " + app.error());

  const shell::AppHandle handle = app->handle();
  const int exit_code = shell::run_event_loop(std::move(*app));
  // Nothing keeps downloading once the window is gone: every download still running, also one
  // that a later download put out of the cancel's reach, is stopped as a cancel stops it. Then
  // every tool still running, a probe's among them, goes with its process group, and none starts.
  handle.state().get<ytdlp::ActiveDownload>().stop_all(stop_bound);
  platform::process::stop_every_child();
  return exit_code;
}

}  // namespace kestrel_bay
