#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ytdlp/records.h"

namespace kestrel_bay::ytdlp {

// Non-owning references into one answer's formats; the answer outlives every list.
using FormatList = std::vector<const Stream*>;

// Joins the parts of a label shown to the user.
inline constexpr std::string_view label_separator = " \u00B7 ";

// A frame rate counts as high only strictly above this.
inline constexpr double HIGH_FPS_THRESHOLD = 30.0;

// The rounded frame rate when it is high, else none.
std::optional<std::uint32_t> high_frame_rate(const Stream& format);

// less: a is preferred to b.
std::weak_ordering compare_video_formats(const Stream& a, const Stream& b);
std::weak_ordering compare_audio_formats(const Stream& a, const Stream& b);

// Names a video quality, e.g. "1080p60 · MP4".
std::string video_label(const Stream& format);
bool same_video_label(const Stream& a, const Stream& b);

void sort_video_formats(FormatList& formats);
void sort_audio_formats(FormatList& formats);

// Of each run of neighbours with one video label, keeps the first.
void dedup_video_formats(FormatList& formats);
// Keeps the first entry of each container.
void first_per_container(FormatList& formats);

}  // namespace kestrel_bay::ytdlp
