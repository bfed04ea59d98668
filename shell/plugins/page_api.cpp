/*
 * Lists the plug-ins' page API scripts in deep link, dialog, opener order.
 */
#include "scripts.h"
#include "shell/plugins.h"

namespace shell::plugins {

std::vector<std::string_view> page_api_scripts() { return {deep_link_api_js, dialog_api_js, opener_api_js}; }

}  // namespace shell::plugins
