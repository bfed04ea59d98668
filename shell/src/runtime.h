#pragma once
// What a built application consists of, shared by the App, its handles and the backend.

#include "shell/app.h"

#include "call_state.h"
#include "event_hub.h"

#include <memory>
#include <string>
#include <vector>

namespace shell::detail {

struct Runtime {
  AppContext context;
  StateRegistry state;
  std::vector<std::unique_ptr<Plugin>> plugins;  // the shell's own modules first
  CommandHandler handler;
  CommandCheck check;
  std::string invoke_key;
  std::vector<std::string> page_scripts;  // injected in this order at document start

  EventHub events;  // main thread only

  // Routes one call from a page: plug-in commands through the check, everything else to the
  // application's handler. Main thread.
  void dispatch(CommandCall call, CallState& state);
};

}  // namespace shell::detail
