/*
 * Rebuilds a Url's text from its parts. pathname joins the segments or returns the opaque path,
 * and href writes scheme, authority, path, query and fragment in that order.
 */
#include "platform/url.h"

#include "scheme.h"

namespace platform::url {

bool Url::is_special() const { return is_special_scheme(scheme); }

bool Url::has_opaque_path() const { return std::holds_alternative<std::string>(path); }

std::string Url::pathname() const {
  if (const auto* opaque = std::get_if<std::string>(&path)) return *opaque;
  std::string out;
  // Each segment gets a leading "/", so an empty list gives "".
  for (const auto& segment : std::get<std::vector<std::string>>(path)) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ':';
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      // ':' is written only when a password exists.
      if (!password.empty()) out += ':' + password;
      out += '@';
    }
    out += *host;
    if (port) out += ':' + std::to_string(*port);
  } else if (const auto* segments = std::get_if<std::vector<std::string>>(&path);
             segments && segments->size() > 1 && segments->front().empty()) {
    // Without "/." a path starting with "//" would read back as a host.
    out += "/.";
  }
  out += pathname();
  if (query) out += '?' + *query;
  if (fragment) out += '#' + *fragment;
  return out;
}

}  // namespace platform::url
