#pragma once

#include <asio/awaitable.hpp>

#include <expected>
#include <string>

namespace kestrel_bay::ytdlp {

// Moves the finished file into the output folder, created with its parents when missing,
// under the first free name. Gives the saved path or the message for the page.
asio::awaitable<std::expected<std::string, std::string>> save_download(std::string file, std::string output_dir);

}  // namespace kestrel_bay::ytdlp
