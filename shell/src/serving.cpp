/*
 * Turns a request path into an embedded asset. The path is normalised to a key, several candidates
 * are tried in order, the content type is chosen by suffix, and .html files get a security policy
 * built from the configured directives plus script hashes.
 */
#include "shell/serving.h"

#include <array>
#include <utility>

namespace shell {
namespace {

bool is_page(std::string_view key) { return key.ends_with(".html"); }

std::string asset_key(std::string_view path) {
  // "" and "/" both mean "/index.html". Repeated leading slashes collapse, so "//a/b" becomes
  // "/a/b".
  if (path.empty() || path == "/") return "/index.html";
  while (path.starts_with('/')) path.remove_prefix(1);
  return "/" + std::string(path);
}

void append_directive(std::string& policy, std::string_view name, const std::vector<std::string>& sources) {
  if (!policy.empty()) policy += "; ";
  policy += name;
  for (const auto& source : sources) {
    policy += ' ';
    policy += source;
  }
}

}  // namespace

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  // Matches by suffix and is case-sensitive, so "A.PNG" is sent as octet-stream.
  for (const auto& [extension, type] : types)
    if (key.ends_with(extension)) return type;
  return "application/octet-stream";
}

std::string page_security_policy(const AppContext& context, std::string_view page_key) {
  std::string policy;
  for (const auto& directive : context.config.security.csp) append_directive(policy, directive.name, directive.sources);
  auto script_sources = context.assets.policy_hashes(page_key);
  // 'self' is placed ahead of the hashes. For example, one configured directive plus hash h gives
  // "default-src 'self'; script-src 'self' h".
  script_sources.insert(script_sources.begin(), "'self'");
  append_directive(policy, "script-src", script_sources);
  return policy;
}

std::optional<ServedAsset> serve_asset(const AppContext& context, std::string_view path) {
  const std::string key = asset_key(path);
  // "/docs" tries "/docs", "/docs.html", "/docs/index.html" and then "/index.html". Any unknown
  // path therefore falls back to the index page, and the result is empty only when that page is
  // absent as well.
  for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    auto bytes = context.assets.get(candidate);
    if (!bytes) continue;
    ServedAsset served{candidate, std::move(*bytes), std::string(content_type_for(candidate)), std::nullopt};
    if (is_page(candidate)) served.security_policy = page_security_policy(context, candidate);
    return served;
  }
  return std::nullopt;
}

}  // namespace shell
