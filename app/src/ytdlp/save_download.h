#pragma once

#include "platform/temp_folder.h"

#include <asio/awaitable.hpp>

#include <expected>
#include <stop_token>
#include <string>

namespace kestrel_bay::ytdlp {

// Refuses an output folder that cannot be the one meant: empty, not absolute (it would depend on
// the process's working folder), or holding a NUL (the system would see it cut short there).
// The error is the save message for the page.
std::expected<void, std::string> check_output_dir(const std::string& output_dir);

// Moves the finished file, which only a regular file of the work folder's own can be (anything
// else answers as if no file had been reported), into the output folder, created with its parents
// when missing, under the first free name. The file is judged and moved through one descriptor,
// and gets its name only once flushed. From another volume it is copied, and appears under that
// name only once whole; the work folder goes before the copy begins. A copy gives up when
// `quitting` is requested and takes back what it wrote. Gives the saved path or the message for
// the page.
asio::awaitable<std::expected<std::string, std::string>> save_download(std::string file,
                                                                       platform::files::TempFolder& work_dir,
                                                                       std::string output_dir,
                                                                       std::stop_token quitting = {});

}  // namespace kestrel_bay::ytdlp
