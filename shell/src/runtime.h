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
  PageReplaced page_replaced;
  std::string invoke_key;
  std::vector<std::string> page_scripts;  // injected in this order at document start

  EventHub events;  // main thread only

  struct LinkHandler {
    std::vector<std::string> schemes;
    AppHandle::LinkListener listener;
  };
  std::vector<LinkHandler> link_handlers;  // registered while the plug-ins initialise

  // Whether `text` is a link of a scheme that a handler takes.
  bool takes_link(std::string_view text) const;
  // Hands each handler those of `links` that have one of its schemes, if any. Main thread.
  void open_links(const AppHandle& app, const std::vector<std::string>& links) const;

  // Routes one call from a page. A core-module or plug-in command runs only when the context's
  // permission state grants it to the calling window and the application's check admits it; it
  // receives its grants' scope. Every other name goes to the application's handler. Main thread.
  void dispatch(CommandCall call, CallState& state);
};

}  // namespace shell::detail
