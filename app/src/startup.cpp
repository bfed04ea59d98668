#include "startup.h"

#include "commands.h"
#include "running_downloads.h"

#include "ytdlp/cancellation.h"

#include "shell/plugins.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace kestrel_bay {

namespace {

// How long quitting waits for each way of stopping the downloads.
constexpr std::chrono::seconds stop_bound{5};

int fail(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  return startup_failure_status;
}

// Nothing keeps downloading once the window is gone: the latest download is cancelled as the page
// would cancel it (its process group killed, its temporary folder removed); an earlier one that a
// later download put out of the cancel's reach is cancelled through its task.
void stop_downloads(ytdlp::ActiveDownload& active, const RunningDownloads& downloads) {
  ytdlp::cancel_download(active);
  if (downloads.wait_until_none(stop_bound)) return;
  downloads.cancel_all();
  downloads.wait_until_none(stop_bound);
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
  const RunningDownloads downloads;
  builder->manage<ytdlp::ActiveDownload>();
  builder->invoke_handler(CommandDispatcher(downloads));

  auto context = create_context_on_thread(compiled_page_assets(), std::move(parts.assemble_context), parts.threads);
  if (!context) return fail(context.error());

  auto app = std::move(*builder).build(std::move(*context));
  if (!app) return fail("failed to start the app: " + app.error());

  const shell::AppHandle handle = app->handle();
  const int exit_code = shell::run_event_loop(std::move(*app));
  stop_downloads(handle.state().get<ytdlp::ActiveDownload>(), downloads);
  return exit_code;
}

}  // namespace kestrel_bay
