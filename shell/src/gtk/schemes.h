#pragma once
// The web view's private URL schemes: page assets, and the command bridge's endpoint.

#include "../runtime.h"

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string_view>

namespace shell::gtk {

inline constexpr std::string_view asset_scheme = "kb";
inline constexpr std::string_view asset_origin = "kb://localhost";
inline constexpr std::string_view ipc_scheme = "ipc";
inline constexpr std::string_view invoke_key_header = "Shell-Invoke-Key";

// The page of a web view, or nothing for a view the shell did not open.
using PageLookup = std::function<std::shared_ptr<detail::Page>(WebKitWebView*)>;

void register_schemes(WebKitWebContext* context, std::shared_ptr<detail::Runtime> runtime, PageLookup pages);

}  // namespace shell::gtk
