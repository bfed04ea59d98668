#pragma once

#include "platform/child_process.h"

#include <string>
#include <string_view>

namespace kestrel_bay::ytdlp {

// The folder of the running executable, which holds "yt-dlp", "deno" and "ffmpeg", as the
// bytes the system gives. Worked out by the first caller, from any thread, and kept for the
// run; a failure to work it out is an internal fault (an exception) for every caller.
const std::string& tools_dir();

// A new, unstarted "yt-dlp" command with the options every run shares. Like every Command,
// it reads the null device, leads its own process group and is killed when dropped. It inherits
// the environment, but speaks UTF-8 in every locale. The caller appends its own arguments and
// pipes the output streams.
platform::process::Command ytdlp_command();

// The text to show for a failed run: the rest of the tool's last "ERROR: " line, else its
// whole trimmed standard error, else a fixed sentence.
std::string stderr_error_text(std::string_view stderr_text);

}  // namespace kestrel_bay::ytdlp
