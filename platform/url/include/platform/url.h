#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::url {

// A URL after the WHATWG URL standard. Every component is kept in its serialised form:
// lower-case scheme, percent-encoded user information, path, query and fragment.
struct Url {
  std::string scheme;  // without the ":"
  std::string username;
  std::string password;
  // A domain in ASCII form, "1.2.3.4", "[::1]", an opaque host, or "" (e.g. "file:///x").
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // never the scheme's default port
  // A list of segments, or one opaque string for URLs such as "mailto:someone".
  std::variant<std::vector<std::string>, std::string> path;
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // http, https, ws, wss, ftp and file: the schemes with hosts, default ports and "\" as "/".
  bool is_special() const;
  bool has_opaque_path() const;
  // The path as it appears in the serialisation.
  std::string pathname() const;
  // The whole URL as text.
  std::string href() const;
};

// Parses UTF-8 text (ill-formed sequences count as U+FFFD), resolving relative references
// against base when one is given. Nothing when the text is no valid URL.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace platform::url
