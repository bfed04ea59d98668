#pragma once
// The arguments of the page's commands, decoded from a call's payload. Every failure is the text
// the call is rejected with.

#include "shell/command.h"
#include "shell/progress_channel.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace kestrel_bay {

struct FetchVideoArgs {
  std::string url;
};

struct DownloadArgs {
  std::string url;
  std::string format;
  std::optional<std::uint64_t> size;
  std::string output_dir;
  shell::ProgressChannel on_progress;
};

std::expected<FetchVideoArgs, std::string> decode_fetch_video_args(const shell::Payload& payload);

// Decodes url, format, size, outputDir and onProgress in this order and stops at the first failure,
// so nothing after a faulty argument is looked at (no channel is opened).
std::expected<DownloadArgs, std::string> decode_download_args(const shell::Payload& payload,
                                                              const shell::CallingWindow& window);

}  // namespace kestrel_bay
