#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel_bay::ytdlp {

// One format of the video, as yt-dlp describes it. Field order is the order of the array form.
// Every field starts empty, so a record can be written with just the fields it has.
struct Stream {
  std::string format_id{};
  std::string ext{};
  std::optional<std::string> protocol{};
  std::optional<std::string> vcodec{};
  std::optional<std::string> acodec{};
  std::optional<std::uint32_t> height{};
  std::optional<double> fps{};
  std::optional<double> abr{};
  std::optional<double> tbr{};
  std::optional<std::uint64_t> filesize{};
  std::optional<std::uint64_t> filesize_approx{};
};

// yt-dlp's whole answer for one video. Field order is the order of the array form.
struct Info {
  std::string title;
  std::optional<std::string> thumbnail;
  std::optional<double> duration;
  std::vector<Stream> formats;
};

}  // namespace kestrel_bay::ytdlp
