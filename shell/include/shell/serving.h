#pragma once
// How a request of the private asset scheme is answered: path to asset, content type and the
// security policy of pages. Free of any window system so that it can be tested on its own.

#include "shell/context.h"

#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct ServedAsset {
  std::string key;
  std::string bytes;
  std::string content_type;
  std::optional<std::string> security_policy;  // pages only
};

// The asset that answers a request path: "" or "/" mean "index.html"; an unknown key falls back to
// key + ".html", key + "/index.html", then "/index.html". Nothing when even that is missing.
std::optional<ServedAsset> serve_asset(const AppContext& context, std::string_view path);

// The configured directives plus "script-src 'self'" and the page's policy hashes.
std::string page_security_policy(const AppContext& context, std::string_view page_key);

std::string_view content_type_for(std::string_view key);

}  // namespace shell
