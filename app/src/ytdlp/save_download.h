#pragma once

#include <asio/awaitable.hpp>

#include <expected>
#include <stop_token>
#include <string>

namespace kestrel_bay::ytdlp {

// Refuses an output folder that cannot be the one meant: empty, not absolute (it would depend on
// the process's working folder), or holding a NUL (the system would see it cut short there).
// The error is the save message for the page.
std::expected<void, std::string> check_output_dir(const std::string& output_dir);

// Moves the finished file into the output folder, created with its parents when missing,
// under the first free name; from another volume it is copied, and appears under that name only
// once whole. A copy gives up when `quitting` is requested and takes back what it wrote. Gives
// the saved path or the message for the page.
asio::awaitable<std::expected<std::string, std::string>> save_download(std::string file, std::string output_dir,
                                                                       std::stop_token quitting = {});

}  // namespace kestrel_bay::ytdlp
