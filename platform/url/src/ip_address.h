#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

// Whether the last dot-separated part of a domain looks like a number, which makes the whole
// domain an IPv4 address (or a failure).
bool ends_in_a_number(std::string_view domain);

// Accepts every form browsers do: "1.2.3.4", "0x7f.1", "017700000001", "2130706433", ...
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialise_ipv4(std::uint32_t address);

using Ipv6Address = std::array<std::uint16_t, 8>;

// The text between the brackets, e.g. "::ffff:1.2.3.4".
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Lower-case hex with the first longest run of zero pieces compressed to "::".
std::string serialise_ipv6(const Ipv6Address& address);

}  // namespace platform::url
