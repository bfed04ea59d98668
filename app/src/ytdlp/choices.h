#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "ytdlp/format_ordering.h"
#include "ytdlp/records.h"
#include "ytdlp/types.h"

namespace kestrel_bay::ytdlp {

// A format has sound unless its audio codec is absent or exactly "none".
bool has_sound(const Stream& format);

// E.g. "129 kbps · M4A", or "Аудио · WEBM" when no rate is known.
std::string audio_label(const Stream& format);

// One download of the given formats, the video first; the size joins the label when every
// format's size is known.
Choice make_choice(std::string label, std::initializer_list<const Stream*> formats);

// The choices of video with sound: a format without sound is paired with the best sound of
// its container, else with the best sound of all.
std::vector<Choice> video_choices(const FormatList& videos, const FormatList& audios);

}  // namespace kestrel_bay::ytdlp
