#pragma once
// The shell's plug-in services for pages: deep links, native dialogs and the opener. An application
// registers the ones it uses with AppBuilder::plugin, in this order.

#include "shell/app.h"

#include <memory>
#include <string_view>
#include <vector>

namespace shell::plugins {

// Links of the configured deep-link schemes (Config::plugins.deep_link): "plugin:deep_link|…".
std::unique_ptr<Plugin> deep_link();
// The open dialog (file or folder picker): "plugin:dialog|…".
std::unique_ptr<Plugin> dialog();
// Opening addresses in their default application and revealing files: "plugin:opener|…".
std::unique_ptr<Plugin> opener();

// The plug-ins' groups of the global page API, in the order above. A context that turns the page
// API on carries them after the core script.
std::vector<std::string_view> page_api_scripts();

}  // namespace shell::plugins
