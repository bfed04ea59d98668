#pragma once

#include <asio/awaitable.hpp>

#include <expected>
#include <string>

#include "ytdlp/types.h"

namespace kestrel_bay::ytdlp {

// The body of fetch_video: checks the link, has yt-dlp describe the video and turns the
// answer into the choices offered, or gives the message the page shows. It waits for the
// tool without blocking a thread, so any number of probes can run at once.
asio::awaitable<std::expected<VideoInfo, std::string>> probe_video(std::string link);

// The probe after the link check: has yt-dlp describe the video at `href`, a link already
// checked and normalised, and turns the answer into the choices offered.
asio::awaitable<std::expected<VideoInfo, std::string>> describe_video(std::string href);

}  // namespace kestrel_bay::ytdlp
