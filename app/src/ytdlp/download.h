#pragma once

#include "ytdlp/cancellation.h"
#include "ytdlp/progress_sink.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace kestrel_bay::ytdlp {

// The saved file's path, none when the download was cancelled, or the message for the page.
using DownloadResult = std::expected<std::optional<std::string>, std::string>;

// "yt-dlp did not say where it saved the file."
std::string missing_file_error();

// Downloads one choice of the video into output_dir: yt-dlp works in a temporary folder of
// its own, progress goes to on_progress, and `active`, the owner of the running downloads, can
// cancel it or stop it when the application quits (then it answers none, as cancelled; quitting
// also stops the copy of a finished file to another volume, which leaves nothing behind). The
// temporary folder and the tool's processes never outlive the run, also when its task is
// cancelled from outside. Like every task of the runtime it runs on a strand: the readers and
// the wait for the tool share its state without locks.
asio::awaitable<DownloadResult> run_download(std::string url, std::string format, std::optional<std::uint64_t> size,
                                             std::string output_dir, ProgressSink& on_progress, ActiveDownload& active);

}  // namespace kestrel_bay::ytdlp
