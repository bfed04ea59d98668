#pragma once
// Start-up and run of the application: the shell's builder with the page's plug-ins, the managed
// cancellation state, the command dispatcher and the stop of the downloads of a page that a new one
// replaces; the compiled-in context built on the ContextThread; the event loop; and, once it has
// ended, the stop of what still downloads.

#include "app_context.h"
#include "context_thread.h"

#include "shell/app.h"

#include <functional>

namespace kestrel_bay {

// Every start-up failure ends the process with this status, after its report on standard error.
inline constexpr int startup_failure_status = 101;

// The deep-link, dialog and opener plug-ins, registered in this order.
void register_page_plugins(shell::AppBuilder& builder);

// The parts of start-up that a test replaces to make one of its steps fail.
struct StartupParts {
  shell::RandomSource random = shell::system_random;
  std::function<void(shell::AppBuilder&)> register_plugins = register_page_plugins;
  ThreadFacility threads;
  ContextAssembly assemble_context = compiled_app_context;
};

// Runs the application until the user quits; gives the loop's exit code, or
// startup_failure_status once a failure has been reported.
int run_app(StartupParts parts = {});

}  // namespace kestrel_bay
