#include "command_args.h"

#include "platform/json_values.h"

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrel_bay {

namespace {

using platform::json::Reader;

template <class Read>
using ArgValue = typename std::invoke_result_t<Read, Reader&>::value_type;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The value of `key` in the call's JSON object, read by `read`. An absent key (or a payload that
// is no object) gives `when_absent` when the argument has such a value, and is refused otherwise.
template <class Read>
std::expected<ArgValue<Read>, std::string> command_arg(const shell::Payload& payload, std::string_view command,
                                                        std::string_view key, Read read,
                                                        std::optional<ArgValue<Read>> when_absent = std::nullopt) {
  const auto refuse = [&](std::string_view reason) { return std::unexpected(invalid_args(key, command, reason)); };
  const auto* json = std::get_if<shell::JsonPayload>(&payload);
  if (!json) {
    return refuse("command " + std::string(command) + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
  }
  Reader reader(json->text);
  const auto found = platform::json::find_member(reader, key);
  if (!found) return refuse(found.error().description);
  if (!*found) {
    if (when_absent) return *std::move(when_absent);
    return refuse("command " + std::string(command) + " missing required key " + std::string(key));
  }
  auto value = read(reader);
  if (!value) return refuse(value.error().description);
  return *std::move(value);
}

const auto read_text = [](Reader& reader) { return platform::json::read_string(reader); };
const auto read_path = [](Reader& reader) { return platform::json::read_string(reader, "path string"); };
const auto read_size = [](Reader& reader) { return platform::json::read_optional(reader, platform::json::read_u64); };
const auto no_size = std::make_optional(std::optional<std::uint64_t>());

// A channel reference that is a text but not of the channel form is refused with the shell's text.
std::expected<shell::ProgressChannel, std::string> command_channel(const shell::Payload& payload,
                                                                   std::string_view command, std::string_view key,
                                                                   const shell::CallingWindow& window) {
  auto reference = command_arg(payload, command, key, read_text);
  if (!reference) return std::unexpected(std::move(reference.error()));
  return shell::ProgressChannel::open(*reference, window);
}

}  // namespace

std::expected<FetchVideoArgs, std::string> decode_fetch_video_args(const shell::Payload& payload) {
  auto url = command_arg(payload, "fetch_video", "url", read_text);
  if (!url) return std::unexpected(std::move(url.error()));
  return FetchVideoArgs{std::move(*url)};
}

std::expected<DownloadArgs, std::string> decode_download_args(const shell::Payload& payload,
                                                              const shell::CallingWindow& window) {
  constexpr std::string_view command = "download";
  auto url = command_arg(payload, command, "url", read_text);
  if (!url) return std::unexpected(std::move(url.error()));
  auto format = command_arg(payload, command, "format", read_text);
  if (!format) return std::unexpected(std::move(format.error()));
  auto size = command_arg(payload, command, "size", read_size, no_size);
  if (!size) return std::unexpected(std::move(size.error()));
  auto output_dir = command_arg(payload, command, "outputDir", read_path);
  if (!output_dir) return std::unexpected(std::move(output_dir.error()));
  auto on_progress = command_channel(payload, command, "onProgress", window);
  if (!on_progress) return std::unexpected(std::move(on_progress.error()));
  return DownloadArgs{std::move(*url), std::move(*format), *size, std::move(*output_dir), std::move(*on_progress)};
}

}  // namespace kestrel_bay
