/*
 * Turns a probe's Info into the three lists the page offers. Only https formats whose id does not
 * end in "-drc" are considered. Sound-only formats give the best audio per container, formats with
 * a picture are paired with sound for the video-with-sound list, and picture-only formats give the
 * video list. When all three lists come out empty, the result is an error message.
 */
#include "ytdlp/offered_choices.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "ytdlp/choices.h"
#include "ytdlp/format_ordering.h"

namespace kestrel_bay::ytdlp {
namespace {

// A codec given as the string "none" counts as absent.
bool absent_or_none(const std::optional<std::string>& codec) { return !codec.has_value() || *codec == "none"; }

// Other protocols (manifests, "https+dash") and the dynamic-range-compressed audio are
// never offered.
bool is_candidate(const Stream& format) { return format.protocol == "https" && !format.format_id.ends_with("-drc"); }

bool has_picture(const Stream& format) { return !absent_or_none(format.vcodec); }
bool is_sound_only(const Stream& format) { return has_sound(format) && !has_picture(format); }
bool is_picture_only(const Stream& format) { return has_picture(format) && !has_sound(format); }

template <class Keep>
FormatList select(const FormatList& from, Keep keep) {
  FormatList list;
  for (const Stream* format : from)
    if (keep(*format)) list.push_back(format);
  return list;
}

// The pointers refer into the given vector, which must outlive every list built from them.
FormatList candidates(const std::vector<Stream>& formats) {
  FormatList list;
  for (const Stream& format : formats)
    if (is_candidate(format)) list.push_back(&format);
  return list;
}

bool reaches_min_height(const Stream* format) {
  return format->height.has_value() && *format->height >= MIN_VIDEO_HEIGHT;
}

// Low or unknown heights go only when the list has something at or above the minimum.
void apply_height_rule(FormatList& list) {
  // If no format reaches the minimum, the list is kept whole rather than emptied.
  if (std::ranges::any_of(list, reaches_min_height))
    std::erase_if(list, [](const Stream* format) { return !reaches_min_height(format); });
}

FormatList best_audio(FormatList list) {
  sort_audio_formats(list);
  first_per_container(list);
  return list;
}

FormatList best_videos(FormatList list) {
  // The rule runs before the sort and dedup, so a dropped low format never takes a label's first
  // place.
  apply_height_rule(list);
  sort_video_formats(list);
  dedup_video_formats(list);
  return list;
}

std::vector<Choice> audio_choices(const FormatList& audios) {
  std::vector<Choice> choices;
  for (const Stream* format : audios) choices.push_back(make_choice(audio_label(*format), {format}));
  return choices;
}

std::vector<Choice> video_only_choices(const FormatList& videos) {
  std::vector<Choice> choices;
  for (const Stream* format : videos) choices.push_back(make_choice(video_label(*format), {format}));
  return choices;
}

}  // namespace

std::expected<VideoInfo, std::string> video_info_from(Info info) {
  // These lists point into info.formats, so the title and thumbnail are moved out of info only
  // after every choice is built.
  const FormatList offered = candidates(info.formats);
  const FormatList audios = best_audio(select(offered, is_sound_only));
  const FormatList pictures = best_videos(select(offered, has_picture));
  const FormatList video_only = best_videos(select(offered, is_picture_only));

  Choices choices{
      .video_audio = video_choices(pictures, audios),
      .audio = audio_choices(audios),
      .video = video_only_choices(video_only),
  };
  if (choices.video_audio.empty() && choices.audio.empty() && choices.video.empty())
    return std::unexpected(std::string(no_formats_message));
  return VideoInfo{
      .title = std::move(info.title),
      .thumbnail = std::move(info.thumbnail),
      .duration = info.duration,
      .choices = std::move(choices),
  };
}

}  // namespace kestrel_bay::ytdlp
