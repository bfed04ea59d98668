#pragma once
// Decoding the named arguments of one command call, for the shell's modules, its plug-ins and the
// application's commands. Every failure is the text the call is rejected with:
// "invalid args `<key>` for command `<command>`: <reason>".

#include "shell/command.h"

#include <platform/json_reader.h>
#include <platform/json_values.h>

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace shell {

template <class Read>
using ArgValue = typename std::invoke_result_t<Read, platform::json::Reader&>::value_type;

// One call's arguments, its payload read once for all of them: for each of the command's keys, where
// it first appears. The payload is one JSON value: when it is malformed anywhere, every key is
// refused with the reader's description of the fault. The payload, the command name and the keys'
// texts must outlive it.
class CommandArgs {
 public:
  CommandArgs(const Payload& payload, std::string_view command, std::initializer_list<std::string_view> keys);

  // The value of `key` read by `read` (platform::json::read_u32, …, or read_text below); nothing
  // when the key is absent or the payload is no object.
  template <class Read>
  std::expected<std::optional<ArgValue<Read>>, std::string> read_if_present(std::string_view key, Read read) const {
    auto found = find(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::nullopt;
    auto value = read(**found);
    if (!value) return std::unexpected(refusal(key, value.error().description));
    return *std::move(value);
  }

  // The refusal of a key that must be present but is not.
  std::string missing(std::string_view key) const;

 private:
  // A reader at the value of `key`, none when the payload lacks it.
  std::expected<std::optional<platform::json::Reader>, std::string> find(std::string_view key) const;
  std::string refusal(std::string_view key, std::string_view reason) const;
  platform::json::Result<void> scan(std::string_view json, std::initializer_list<std::string_view> keys);
  const platform::json::Reader* member(std::string_view key) const;

  std::string_view command_;
  bool bytes_ = false;  // raw bytes came instead of arguments
  std::vector<std::pair<std::string_view, platform::json::Reader>> members_;
  std::optional<platform::json::Fault> fault_;  // the payload is malformed here
};

// The argument `key`, which must be present.
template <class Read>
std::expected<ArgValue<Read>, std::string> command_arg(const CommandArgs& args, std::string_view key, Read read) {
  auto value = args.read_if_present(key, read);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::unexpected(args.missing(key));
  return **std::move(value);
}

// The argument `key`, absent or null giving nothing.
template <class Read>
std::expected<std::optional<ArgValue<Read>>, std::string> optional_command_arg(const CommandArgs& args,
                                                                               std::string_view key, Read read) {
  auto value = args.read_if_present(
      key, [&read](platform::json::Reader& reader) { return platform::json::read_optional(reader, read); });
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(*value).value_or(std::nullopt);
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
