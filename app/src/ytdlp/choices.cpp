/*
 * Builds the download choices for a video. Each video format is offered alone when it carries
 * sound, or paired with an audio format whose container suits it. A choice's selector joins its
 * format ids with '+'. Its label gains a size text only when every part's size is known and the
 * sum fits in 64 bits.
 */
#include "ytdlp/choices.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/text.h"

namespace kestrel_bay::ytdlp {
namespace {

constexpr double bytes_per_mb = 1048576.0;
constexpr double mb_per_gb = 1024.0;

// The double's exact value rounded to `decimals` places, ties to even, sign kept.
std::string fixed(double value, int decimals) {
  // Room for the largest finite double written out in plain digits.
  char buffer[std::numeric_limits<double>::max_exponent10 + 16];
  const auto [end, error] =
      std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed, decimals);
  if (error != std::errc{}) throw std::logic_error("number text does not fit its buffer");
  return std::string(buffer, end);
}

std::optional<std::uint64_t> size_of(const Stream& format) {
  // filesize wins whenever it is present, even when it is zero; only its absence falls back to
  // filesize_approx.
  return format.filesize.has_value() ? format.filesize : format.filesize_approx;
}

// None when a size is unknown, or when the sum would not fit and so would be wrong.
std::optional<std::uint64_t> total_size(std::initializer_list<const Stream*> formats) {
  std::uint64_t total = 0;
  for (const Stream* format : formats) {
    const auto size = size_of(*format);
    // The bound is checked before adding: a total of max−5 with a size of 6 returns none instead
    // of wrapping.
    if (!size.has_value() || *size > std::numeric_limits<std::uint64_t>::max() - total) {
      return std::nullopt;
    }
    total += *size;
  }
  return total;
}

std::string size_text(std::uint64_t bytes) {
  // For example, 15,728,640 bytes is 15.0 MB, which is at least 10, so it shows as 15 with no
  // decimals; 1,073,741,824 bytes is 1024 MB and shows as 1.0 in the larger unit.
  const double mb = static_cast<double>(bytes) / bytes_per_mb;
  if (mb >= mb_per_gb) return fixed(mb / mb_per_gb, 1) + " ГБ";
  if (mb >= 10.0) return fixed(mb, 0) + " МБ";
  return fixed(mb, 1) + " МБ";
}

std::string format_selector(std::initializer_list<const Stream*> formats) {
  std::string selector;
  for (const Stream* format : formats) {
    // There is never a leading '+': ids 137 and 140 give the selector 137+140.
    if (!selector.empty()) selector += '+';
    selector += format->format_id;
  }
  return selector;
}

// mp4 video takes its sound from m4a; every other container from itself.
std::string_view wanted_audio_container(const Stream& video) {
  return video.ext == "mp4" ? std::string_view("m4a") : std::string_view(video.ext);
}

const Stream& audio_partner(const Stream& video, const FormatList& audios) {
  const auto wanted = wanted_audio_container(video);
  const auto match = std::ranges::find_if(audios, [wanted](const Stream* audio) { return audio->ext == wanted; });
  // With no container match, the first audio format is used, so `audios` must not be empty, as
  // video_choices ensures.
  return match != audios.end() ? **match : *audios.front();
}

}  // namespace

bool has_sound(const Stream& format) { return format.acodec.has_value() && *format.acodec != "none"; }

std::string audio_label(const Stream& format) {
  // abr is preferred; tbr stands in when abr is absent, and with neither the label carries no
  // rate.
  const auto rate = format.abr.has_value() ? format.abr : format.tbr;
  const auto container = platform::text::to_upper(format.ext);
  if (!rate.has_value()) return "Аудио · " + container;
  return fixed(*rate, 0) + " kbps · " + container;
}

Choice make_choice(std::string label, std::initializer_list<const Stream*> formats) {
  const auto size = total_size(formats);
  if (size.has_value()) {
    label += label_separator;
    label += size_text(*size);
  }
  return Choice{.label = std::move(label), .format = format_selector(formats), .size = size};
}

std::vector<Choice> video_choices(const FormatList& videos, const FormatList& audios) {
  std::vector<Choice> choices;
  for (const Stream* video : videos) {
    if (has_sound(*video)) {
      choices.push_back(make_choice(video_label(*video), {video}));
    } else if (!audios.empty()) {
      choices.push_back(make_choice(video_label(*video), {video, &audio_partner(*video, audios)}));
    }
  }
  return choices;
}

}  // namespace kestrel_bay::ytdlp
