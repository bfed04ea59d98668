#include "command_args.h"

#include "platform/json_values.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kestrel_bay {

namespace {

using platform::json::Reader;

template <class Read>
using ArgValue = typename std::invoke_result_t<Read, Reader&>::value_type;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The values of a command's keys in its JSON payload, found in one pass over it: for each key a
// reader at the value where the key first appears. A payload that is no object has no members; a
// key not found before a malformed spot gets that spot's fault.
class PayloadMembers {
 public:
  PayloadMembers(std::string_view json, std::initializer_list<std::string_view> keys) {
    if (auto scanned = scan(json, keys); !scanned) fault_ = std::move(scanned.error());
  }

  // A reader at the value of `key`, none when the payload lacks it.
  platform::json::Result<std::optional<Reader>> value(std::string_view key) const {
    if (const Reader* found = find(key)) return *found;
    if (fault_) return std::unexpected(*fault_);
    return std::nullopt;
  }

 private:
  platform::json::Result<void> scan(std::string_view json, std::initializer_list<std::string_view> keys) {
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
      if (key != keys.end() && !find(*key)) found_.emplace_back(*key, reader);
      if (auto skipped = reader.skip(); !skipped) return skipped;
    }
  }

  const Reader* find(std::string_view key) const {
    const auto found = std::ranges::find(found_, key, &std::pair<std::string_view, Reader>::first);
    return found == found_.end() ? nullptr : &found->second;
  }

  std::vector<std::pair<std::string_view, Reader>> found_;
  std::optional<platform::json::Fault> fault_;
};

// One call's arguments, each decoded from the payload read once.
class CommandArgs {
 public:
  CommandArgs(const shell::Payload& payload, std::string_view command, std::initializer_list<std::string_view> keys)
      : command_(command) {
    if (const auto* json = std::get_if<shell::JsonPayload>(&payload)) members_.emplace(json->text, keys);
  }

  // The value of `key`, read by `read`. An absent key (or a payload that is no object) gives
  // `when_absent` when the argument has such a value, and is refused otherwise.
  template <class Read>
  std::expected<ArgValue<Read>, std::string> get(std::string_view key, Read read,
                                                 std::optional<ArgValue<Read>> when_absent = std::nullopt) const {
    const auto refuse = [&](std::string_view reason) { return std::unexpected(invalid_args(key, command_, reason)); };
    if (!members_) {
      return refuse("command " + std::string(command_) + " expected a value for key " + std::string(key) +
                    " but the IPC call used a bytes payload");
    }
    auto found = members_->value(key);
    if (!found) return refuse(found.error().description);
    if (!*found) {
      if (when_absent) return *std::move(when_absent);
      return refuse("command " + std::string(command_) + " missing required key " + std::string(key));
    }
    auto value = read(**found);
    if (!value) return refuse(value.error().description);
    return *std::move(value);
  }

 private:
  std::string_view command_;
  std::optional<PayloadMembers> members_;
};

const auto read_text = [](Reader& reader) { return platform::json::read_string(reader); };
const auto read_path = [](Reader& reader) { return platform::json::read_string(reader, "path string"); };
const auto read_size = [](Reader& reader) { return platform::json::read_optional(reader, platform::json::read_u64); };
const auto no_size = std::make_optional(std::optional<std::uint64_t>());

// A channel reference that is a text but not of the channel form is refused with the shell's text.
std::expected<shell::ProgressChannel, std::string> command_channel(const CommandArgs& args, std::string_view key,
                                                                   const shell::CallingWindow& window) {
  auto reference = args.get(key, read_text);
  if (!reference) return std::unexpected(std::move(reference.error()));
  return shell::ProgressChannel::open(*reference, window);
}

}  // namespace

std::expected<FetchVideoArgs, std::string> decode_fetch_video_args(const shell::Payload& payload) {
  const CommandArgs args(payload, "fetch_video", {"url"});
  auto url = args.get("url", read_text);
  if (!url) return std::unexpected(std::move(url.error()));
  return FetchVideoArgs{std::move(*url)};
}

std::expected<DownloadArgs, std::string> decode_download_args(const shell::Payload& payload,
                                                              const shell::CallingWindow& window) {
  const CommandArgs args(payload, "download", {"url", "format", "size", "outputDir", "onProgress"});
  auto url = args.get("url", read_text);
  if (!url) return std::unexpected(std::move(url.error()));
  auto format = args.get("format", read_text);
  if (!format) return std::unexpected(std::move(format.error()));
  auto size = args.get("size", read_size, no_size);
  if (!size) return std::unexpected(std::move(size.error()));
  auto output_dir = args.get("outputDir", read_path);
  if (!output_dir) return std::unexpected(std::move(output_dir.error()));
  auto on_progress = command_channel(args, "onProgress", window);
  if (!on_progress) return std::unexpected(std::move(on_progress.error()));
  return DownloadArgs{std::move(*url), std::move(*format), *size, std::move(*output_dir), std::move(*on_progress)};
}

}  // namespace kestrel_bay
