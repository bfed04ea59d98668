#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrel_bay::ytdlp {

// One download choice offered to the user.
struct Choice {
  std::string label;
  std::string format;                 // format ids joined by "+", video first
  std::optional<std::uint64_t> size;  // bytes; none when a combined format has no size
};

struct Choices {
  std::vector<Choice> video_audio;  // JSON key "videoAudio"
  std::vector<Choice> audio;
  std::vector<Choice> video;
};

// The answer of fetch_video.
struct VideoInfo {
  std::string title;
  std::optional<std::string> thumbnail;
  std::optional<double> duration;
  Choices choices;
};

// Progress messages of a running download.
struct Downloading {
  double percent;
};
struct Merging {};
using Progress = std::variant<Downloading, Merging>;

}  // namespace kestrel_bay::ytdlp
