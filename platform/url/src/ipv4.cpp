/*
 * Recognises and parses the IPv4 forms of a host. The text is split on dots, each part is read as
 * decimal, octal (a leading "0") or hex (a leading "0x"), and the numbers are combined into one
 * 32-bit address, which is printed as four decimal bytes. ends_in_a_number decides whether parsing
 * is tried at all.
 */
#include "ip_address.h"

#include <algorithm>
#include <vector>

namespace platform::url {

namespace {

// Always gives at least one part: "a..b" gives "a", "", "b", and a trailing dot gives an empty
// last part.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto dot = input.find('.');
    parts.push_back(input.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    input.remove_prefix(dot + 1);
  }
}

// Returns -1 for a non-digit and for a digit not below the radix, such as '8' in octal.
int digit_value(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

// Numbers above 2^32 fail either way, so larger ones are held at this cap.
constexpr std::uint64_t number_cap = std::uint64_t{1} << 33;

std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // A lone "0" stays decimal. A bare "0x" leaves nothing to read and counts as 0.
  if (input.size() >= 2 && (input.starts_with("0x") || input.starts_with("0X"))) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input.starts_with('0')) {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    // Holding the value at the cap keeps value * 16 far inside 64 bits.
    value = std::min(value * radix + digit, number_cap);
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  // One trailing dot is dropped, unless it leaves no parts at all, as for an empty domain.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  auto last = parts.back();
  // "1.2.3" ends in a number by the decimal test, "a.0x1f" only through parse_ipv4_number, and
  // "example.com" by neither.
  if (!last.empty() && std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; })) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  const auto last = numbers.back();
  numbers.pop_back();
  if (std::ranges::any_of(numbers, [](std::uint64_t n) { return n > 255; })) return std::nullopt;
  // The last number fills every byte the others leave: all four for "2130706433".
  if (last >= std::uint64_t{1} << (8 * (4 - numbers.size()))) return std::nullopt;
  std::uint64_t address = last;
  // The first number goes to the top byte (shift 24), the next to the one below it, and so on.
  for (std::size_t i = 0; i < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialise_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out += '.';
  }
  return out;
}

}  // namespace platform::url
