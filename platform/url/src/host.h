#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

// The serialised host for the text between "//" (and user information) and the port or path:
// a domain in ASCII form, an IPv4 address, "[IPv6]", or for non-special schemes (is_opaque)
// the percent-encoded text itself.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace platform::url
