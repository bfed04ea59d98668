#pragma once
// The plug-ins' page scripts, compiled in from the .js files beside their code.

#include <string_view>

namespace shell::plugins {

extern const std::string_view deep_link_api_js;
extern const std::string_view dialog_api_js;
extern const std::string_view dialog_message_boxes_js;
extern const std::string_view opener_api_js;
extern const std::string_view opener_link_clicks_js;

}  // namespace shell::plugins
