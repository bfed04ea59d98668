#pragma once

// The JSON texts the engine hands to the page: the probe's result and progress messages.
// Compact, keys in declared order, absent values and non-finite numbers as null.

#include "ytdlp/progress_sink.h"
#include "ytdlp/types.h"

#include "platform/json_writer.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel_bay::ytdlp {

std::string write_video_info(const VideoInfo& info);

// One member of the open `choices` object: the key and the list as an array of Choice objects.
void write_choice_list(platform::json::Writer& writer, std::string_view key, const std::vector<Choice>& choices);

// Writes one message and sends it; a failed send is given back unchanged.
std::expected<void, std::string> send_progress(ProgressSink& sink, const Progress& progress);

}  // namespace kestrel_bay::ytdlp
