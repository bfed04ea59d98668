#pragma once
// Decoding one named member of a call's JSON arguments, for the shell's modules and plug-ins.
// Every failure is the text the call is rejected with.

#include "shell/command.h"

#include <platform/json_values.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace shell {

template <class Read>
using ArgValue = typename std::invoke_result_t<Read, platform::json::Reader&>::value_type;

// The member `key` of the arguments, absent or null giving nothing, any other value read by `read`
// (platform::json::read_string, read_u32, …, or read_boolean below).
template <class Read>
std::expected<std::optional<ArgValue<Read>>, std::string> optional_command_arg(const CommandCall& call,
                                                                              std::string_view key, Read read) {
  const auto* json = std::get_if<JsonPayload>(&call.payload);
  if (!json) return std::unexpected("command " + call.name + " expects JSON arguments");
  platform::json::Reader reader(json->text);
  auto found = platform::json::find_member(reader, key);
  if (!found) return std::unexpected(reader.message(found.error()));
  if (!*found) return std::nullopt;
  auto value = platform::json::read_optional(reader, read);
  if (!value) return std::unexpected("invalid argument " + std::string(key) + ": " + value.error().description);
  return *std::move(value);
}

// The member `key`, which must be present and not null.
template <class Read>
std::expected<ArgValue<Read>, std::string> command_arg(const CommandCall& call, std::string_view key, Read read) {
  auto value = optional_command_arg(call, key, read);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::unexpected("command " + call.name + " missing required key " + std::string(key));
  return **std::move(value);
}

inline platform::json::Result<bool> read_boolean(platform::json::Reader& reader) {
  auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != platform::json::Kind::boolean) return std::unexpected(reader.invalid_type("a boolean"));
  return reader.boolean();
}

inline platform::json::Result<std::string> read_text(platform::json::Reader& reader) {
  return platform::json::read_string(reader);
}

}  // namespace shell
