#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ytdlp/records.h"
#include "ytdlp/types.h"

namespace kestrel_bay::ytdlp {

// Below this height a picture is dropped, as long as its list has anything at or above it.
inline constexpr std::uint32_t MIN_VIDEO_HEIGHT = 360;

inline constexpr std::string_view no_formats_message = "Для этого видео нет форматов, которые можно скачать.";

// The description and the three lists of choices that one answer offers, or the message
// when it offers nothing at all. Pure: no process, no input or output.
std::expected<VideoInfo, std::string> video_info_from(Info info);

}  // namespace kestrel_bay::ytdlp
