#pragma once
// The shell's own page API script, the first of AppContext::page_api_scripts.

#include <string_view>

namespace shell {

// Defines the global page API object window.__SHELL__ (command calls, channels, events,
// application information, well-known folders). Plug-in API scripts extend it when it exists.
std::string_view core_page_api_script();

}  // namespace shell
