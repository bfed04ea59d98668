#pragma once

#include "ytdlp/download_progress.h"
#include "ytdlp/progress_sink.h"

#include "platform/line_reader.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel_bay::ytdlp {

// What the tool's standard output has told a download so far.
struct DownloadOutput {
  explicit DownloadOutput(std::optional<std::uint64_t> size) : progress(size) {}

  DownloadProgress progress;
  std::optional<std::string> file;  // of the last FILE line
};

// Reads the tool's standard output to its end: DL lines become "downloading" messages,
// FILE lines name the saved file, other lines are ignored. A line that is not UTF-8 ends the
// reading, as the end of the stream or a read error does, and closes the pipe. The reader, which
// owns the pipe, stays with the caller, who can tell from it whether the stream is over.
asio::awaitable<void> read_download_output(platform::process::LineReader& reader, DownloadOutput& output,
                                           ProgressSink& sink);

// Reads the tool's standard error the same way: "PP Merger started" sends "merging", other
// "PP " lines are ignored, every other line is kept with a line feed in `errors`.
asio::awaitable<void> read_download_errors(platform::process::LineReader& reader, std::string& errors,
                                           ProgressSink& sink);

}  // namespace kestrel_bay::ytdlp
