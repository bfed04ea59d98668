/*
 * Parses a version of the form major.minor.patch with optional pre-release and build parts. The
 * build part is split off at the first '+', then the pre-release at the first '-' of what remains,
 * and the three numbers are read last. parse_package_version turns any failure into an exception.
 */
#include "shell/context.h"

#include <charconv>
#include <expected>
#include <stdexcept>

namespace shell {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

// A dot-separated list of non-empty identifiers.
bool valid_identifiers(std::string_view text) {
  // "a..b", ".a", "a." and "" are refused. Hyphens are allowed, so "1.2.3-a-b" gives the
  // pre-release "a-b".
  if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
    return false;
  for (char c : text)
    if (!is_identifier_char(c)) return false;
  return true;
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view text, std::string_view what) {
  std::uint64_t value = 0;
  if (text.empty()) return std::unexpected("empty " + std::string(what) + " version number");
  // "0" is accepted, but "01" is refused.
  if (text.size() > 1 && text.front() == '0')
    return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  // from_chars also refuses a sign and any value above 2^64-1.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::unexpected("invalid " + std::string(what) + " version number \"" + std::string(text) + "\"");
  return value;
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  SemVer version;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    if (!valid_identifiers(version.build))
      return std::unexpected("invalid build metadata in \"" + std::string(text) + "\"");
    text = text.substr(0, plus);
  }
  if (auto minus = text.find('-'); minus != std::string_view::npos) {
    version.pre = text.substr(minus + 1);
    if (!valid_identifiers(version.pre)) return std::unexpected("invalid pre-release in \"" + std::string(text) + "\"");
    text = text.substr(0, minus);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    auto dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos)
      return std::unexpected("unexpected end of version after the " + std::string(names[i]) + " number");
    auto number = parse_number(text.substr(0, dot), names[i]);
    if (!number) return std::unexpected(number.error());
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return version;
}

}  // namespace

SemVer parse_package_version(std::string_view text) {
  auto version = parse_semver(text);
  // The exception carries the parser's message, e.g. "invalid leading zero in major version
  // number".
  if (!version) throw std::runtime_error(version.error());
  return *version;
}

}  // namespace shell
