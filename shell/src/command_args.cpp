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
  if (const Reader* found = member(key)) return *found;
  if (fault_) return std::unexpected(refusal(key, fault_->description));
  return std::nullopt;
}

std::string CommandArgs::refusal(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

// One pass over the payload, keeping a reader at the value where each key first appears. A payload
// that is no object has no members; the scan stops at a malformed spot.
platform::json::Result<void> CommandArgs::scan(std::string_view json, std::initializer_list<std::string_view> keys) {
  Reader reader(json);
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != platform::json::Kind::object) return {};
  if (auto begun = reader.begin_object(); !begun) return begun;
  for (;;) {
    const auto name = reader.next_key();
    if (!name) return std::unexpected(name.error());
    if (!*name) return {};
    const auto key = std::ranges::find(keys, **name);
    if (key != keys.end() && !member(*key)) members_.emplace_back(*key, reader);
    if (auto skipped = reader.skip(); !skipped) return skipped;
  }
}

const Reader* CommandArgs::member(std::string_view key) const {
  const auto found = std::ranges::find(members_, key, &std::pair<std::string_view, Reader>::first);
  return found == members_.end() ? nullptr : &found->second;
}

}  // namespace shell
