#pragma once

// Reads yt-dlp's "--dump-single-json" answer into the records, in one pass over the bytes.

#include "ytdlp/records.h"

#include "platform/json_reader.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel_bay::ytdlp {

// The whole standard output of the tool: an Info and nothing after it but white space.
// On failure, the reader's text: "<fault> at line L column C".
std::expected<Info, std::string> read_info(std::string_view output);

// The value at the reader's position as the list of formats: an array of Stream records.
platform::json::Result<std::vector<Stream>> read_stream_list(platform::json::Reader& reader);

}  // namespace kestrel_bay::ytdlp
