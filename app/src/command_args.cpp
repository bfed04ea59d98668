/*
 * Turns a call's payload into the typed arguments of fetch_video and download. Each command builds
 * the shell's CommandArgs from the payload, its own name and its list of argument keys, then reads
 * each argument with a matching reader. The first failing argument's text becomes the result,
 * unchanged, so the caller can reject the call with it. For download, the last argument is opened
 * as a progress channel bound to the calling window.
 */
#include "command_args.h"

#include "shell/command_args.h"

#include "platform/json_values.h"

#include <string_view>
#include <utility>

namespace kestrel_bay {

namespace {

using platform::json::Reader;

// outputDir is read as a JSON string through the platform reader, not with the shell's text reader
// that the other text arguments use.
const auto read_path = [](Reader& reader) { return platform::json::read_string(reader, "path string"); };

// A channel reference that is a text but not of the channel form is refused with the shell's text.
std::expected<shell::ProgressChannel, std::string> command_channel(const shell::CommandArgs& args, std::string_view key,
                                                                   const shell::CallingWindow& window) {
  // The reference is first read as text, so a missing or non-text argument fails with the shell's
  // argument error before any channel is opened.
  auto reference = shell::command_arg(args, key, shell::read_text);
  if (!reference) return std::unexpected(std::move(reference.error()));
  return shell::ProgressChannel::open(*reference, window);
}

}  // namespace

std::expected<FetchVideoArgs, std::string> decode_fetch_video_args(const shell::Payload& payload) {
  const shell::CommandArgs args(payload, "fetch_video", {"url"});
  auto url = shell::command_arg(args, "url", shell::read_text);
  if (!url) return std::unexpected(std::move(url.error()));
  return FetchVideoArgs{std::move(*url)};
}

std::expected<DownloadArgs, std::string> decode_download_args(const shell::Payload& payload,
                                                              const shell::CallingWindow& window) {
  const shell::CommandArgs args(payload, "download", {"url", "format", "size", "outputDir", "onProgress"});
  auto url = shell::command_arg(args, "url", shell::read_text);
  if (!url) return std::unexpected(std::move(url.error()));
  auto format = shell::command_arg(args, "format", shell::read_text);
  if (!format) return std::unexpected(std::move(format.error()));
  // size may be absent, which gives an empty optional; only a value that is present but not an
  // unsigned 64-bit number fails.
  auto size = shell::optional_command_arg(args, "size", platform::json::read_u64);
  if (!size) return std::unexpected(std::move(size.error()));
  auto output_dir = shell::command_arg(args, "outputDir", read_path);
  if (!output_dir) return std::unexpected(std::move(output_dir.error()));
  auto on_progress = command_channel(args, "onProgress", window);
  if (!on_progress) return std::unexpected(std::move(on_progress.error()));
  return DownloadArgs{std::move(*url), std::move(*format), *size, std::move(*output_dir), std::move(*on_progress)};
}

}  // namespace kestrel_bay
