/*
 * Parses the tool's two piped streams line by line while a download runs. Standard output carries
 * the FILE and DL lines, and standard error carries the PP lines and the text kept for the error
 * message. Each loop stops at the stream's end or at the first line that is not UTF-8, then closes
 * its reader.
 */
#include "ytdlp/download_output.h"

#include "ytdlp/messages.h"

#include "platform/text.h"

namespace kestrel_bay::ytdlp {

namespace {

constexpr std::string_view file_prefix = "FILE ";
constexpr std::string_view progress_prefix = "DL ";
constexpr std::string_view postprocess_prefix = "PP ";
constexpr std::string_view merger_started = "PP Merger started";

}  // namespace

asio::awaitable<void> read_download_output(platform::process::LineReader& reader, DownloadOutput& output,
                                           ProgressSink& sink) {
  while (auto line = co_await reader.next_line()) {
    if (!platform::text::is_valid_utf8(*line)) break;
    if (line->starts_with(file_prefix)) {
      // A later FILE line replaces an earlier one.
      output.file = line->substr(file_prefix.size());
    } else if (line->starts_with(progress_prefix)) {
      // The fields after the prefix go to the progress record, which gives a percentage only when
      // it has grown past the last one sent.
      const auto percent = output.progress.record(std::string_view(*line).substr(progress_prefix.size()));
      // The page may be gone; the download goes on regardless.
      if (percent) (void)send_progress(sink, Downloading{*percent});
    }
  }
  reader.close();
}

asio::awaitable<void> read_download_errors(platform::process::LineReader& reader, std::string& errors,
                                           ProgressSink& sink) {
  while (auto line = co_await reader.next_line()) {
    if (!platform::text::is_valid_utf8(*line)) break;
    if (*line == merger_started) {
      (void)send_progress(sink, Merging{});
    } else if (!line->starts_with(postprocess_prefix)) {
      errors += *line;
      errors += '\n';
    }
  }
  reader.close();
}

}  // namespace kestrel_bay::ytdlp
