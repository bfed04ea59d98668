#include "shell/command_args.h"

#include <algorithm>
#include <variant>

namespace shell {

using platform::json::Reader;

CommandArgs::CommandArgs(const Payload& payload, std::string_view command, std::initializer_list<std::string_view> keys)
    : command_(command) {
  const auto* json = std::get_if<JsonPayload>(&payload);
  if (!json) {
    bytes_ = true;
    return;
  }
  if (auto scanned = scan(json->text, keys); !scanned) fault_ = std::move(scanned.error());
}

std::string CommandArgs::missing(std::string_view key) const {
  return refusal(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

std::expected<std::optional<Reader>, std::string> CommandArgs::find(std::string_view key) const {
  if (bytes_) {
    return std::unexpected(refusal(key, "command " + std::string(command_) + " expected a value for key " +
                                            std::string(key) + " but the IPC call used a bytes payload"));
  }
  if (fault_) return std::unexpected(refusal(key, fault_->description));
  if (const Reader* found = member(key)) return *found;
  return std::nullopt;
}

std::string CommandArgs::refusal(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

// One pass over the whole payload, keeping a reader at the value where each key first appears. The
// payload is one JSON value: a fault anywhere in it, also after every key was found, refuses it
// whole. A well-formed payload that is no object has no members.
platform::json::Result<void> CommandArgs::scan(std::string_view json, std::initializer_list<std::string_view> keys) {
  Reader reader(json);
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != platform::json::Kind::object) {
    if (auto value = platform::json::read_through(reader); !value) return value;
    return reader.finish();
  }
  if (auto begun = reader.begin_object(); !begun) return begun;
  for (;;) {
    const auto name = reader.next_key();
    if (!name) return std::unexpected(name.error());
    if (!*name) break;
    const auto key = std::ranges::find(keys, **name);
    if (key != keys.end() && !member(*key)) members_.emplace_back(*key, reader);
    if (auto value = platform::json::read_through(reader); !value) return value;
  }
  if (auto ended = reader.end_object(); !ended) return ended;
  return reader.finish();
}

const Reader* CommandArgs::member(std::string_view key) const {
  const auto found = std::ranges::find(members_, key, &std::pair<std::string_view, Reader>::first);
  return found == members_.end() ? nullptr : &found->second;
}

}  // namespace shell
