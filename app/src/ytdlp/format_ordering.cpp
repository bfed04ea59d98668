/*
 * Orders, labels and thins lists of format pointers. Videos sort by height, then high frame rate,
 * then container, then the avc1 codec, then total bitrate, with the present or larger value first
 * in each case. Audio sorts by audio bitrate alone. Both sorts are stable, and the dedup and
 * per-container passes keep the first entry, so they rely on a prior sort to keep the preferred
 * one.
 */
#include "ytdlp/format_ordering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "platform/text.h"

namespace kestrel_bay::ytdlp {
namespace {

constexpr std::string_view preferred_video_codec = "avc1";

// Rank by IEEE 754 totalOrder, so -0.0 and NaNs have a fixed place and the sort stays well-defined.
std::weak_ordering larger_first(double a, double b) { return std::strong_order(b, a); }

template <typename T>
std::weak_ordering present_and_larger_first(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) {
    // A present value ranks before an absent one, whatever its size.
    return a.has_value() ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  if (!a.has_value()) return std::weak_ordering::equivalent;
  return *b <=> *a;
}

bool has_preferred_codec(const Stream& format) {
  return format.vcodec.has_value() && format.vcodec->starts_with(preferred_video_codec);
}

}  // namespace

std::optional<std::uint32_t> high_frame_rate(const Stream& format) {
  // A rate of exactly 30 is not high, and a NaN fails the comparison; for example, 59.94 passes
  // and rounds to 60.
  if (!format.fps.has_value() || !(*format.fps > HIGH_FPS_THRESHOLD)) return std::nullopt;
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  const double rounded = std::round(*format.fps);  // halves away from zero
  // A rate at or above the uint32 maximum, infinity included, is clamped to that maximum before
  // the cast.
  if (rounded >= static_cast<double>(max)) return max;
  return static_cast<std::uint32_t>(rounded);
}

std::weak_ordering compare_video_formats(const Stream& a, const Stream& b) {
  if (auto order = present_and_larger_first(a.height, b.height); order != 0) return order;
  if (auto order = present_and_larger_first(high_frame_rate(a), high_frame_rate(b)); order != 0) {
    return order;
  }
  if (auto order = a.ext <=> b.ext; order != 0) return order;  // unsigned bytes, shorter first
  if (auto order = has_preferred_codec(b) <=> has_preferred_codec(a); order != 0) return order;
  // A missing bitrate counts as zero, so it sorts after any positive rate.
  return larger_first(a.tbr.value_or(0.0), b.tbr.value_or(0.0));
}

std::weak_ordering compare_audio_formats(const Stream& a, const Stream& b) {
  return larger_first(a.abr.value_or(0.0), b.abr.value_or(0.0));
}

std::string video_label(const Stream& format) {
  // A format without a height shows as "?p", for example "?p · WEBM".
  std::string label = format.height.has_value() ? std::to_string(*format.height) : "?";
  label += 'p';
  if (auto rate = high_frame_rate(format)) label += std::to_string(*rate);
  label += label_separator;
  label += platform::text::to_upper(format.ext);
  return label;
}

bool same_video_label(const Stream& a, const Stream& b) { return video_label(a) == video_label(b); }

void sort_video_formats(FormatList& formats) {
  std::ranges::stable_sort(formats, [](const Stream* a, const Stream* b) { return compare_video_formats(*a, *b) < 0; });
}

void sort_audio_formats(FormatList& formats) {
  std::ranges::stable_sort(formats, [](const Stream* a, const Stream* b) { return compare_audio_formats(*a, *b) < 0; });
}

void dedup_video_formats(FormatList& formats) {
  // unique merges only neighbours, so this pass assumes the list is already sorted, with formats
  // of equal height, high rate and container next to each other and the preferred one first.
  const auto repeats = std::ranges::unique(
      formats, [](const Stream* kept, const Stream* next) { return same_video_label(*kept, *next); });
  formats.erase(repeats.begin(), repeats.end());
}

void first_per_container(FormatList& formats) {
  std::unordered_set<std::string_view> seen;
  // insert fails for a container already seen, so every later entry of it is erased; the views
  // point into the streams, which outlive the set.
  std::erase_if(formats, [&seen](const Stream* format) { return !seen.insert(format->ext).second; });
}

}  // namespace kestrel_bay::ytdlp
