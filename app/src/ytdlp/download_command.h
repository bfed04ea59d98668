#pragma once

#include "platform/child_process.h"

#include <string>
#include <vector>

namespace kestrel_bay::ytdlp {

// The download's own arguments, after the shared ones: progress lines for downloading and
// post-processing, a FILE line for the final file, the merge containers, the format, the
// name template, the folder to work in, and the link.
std::vector<std::string> download_arguments(std::string format, std::string work_dir, std::string link);

// The shared command with the download's arguments and both output streams piped.
platform::process::Command download_command(std::string format, std::string work_dir, std::string link);

}  // namespace kestrel_bay::ytdlp
