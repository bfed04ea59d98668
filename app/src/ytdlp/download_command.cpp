/*
 * Builds the yt-dlp command for one download: download_arguments lays out the download's own
 * options, and download_command appends them after the shared command and pipes both streams for
 * the output readers.
 */
#include "ytdlp/download_command.h"

#include "ytdlp/tool_command.h"

namespace kestrel_bay::ytdlp {

std::vector<std::string> download_arguments(std::string format, std::string work_dir, std::string link) {
  // The DL and PP progress templates and the FILE print produce the prefixed lines that the output
  // readers match; the link comes last, after every option.
  return {
      "--newline",
      "--progress",
      "--progress-template",
      "download:DL %(info.format_id)s %(progress.downloaded_bytes)s "
      "%(progress.total_bytes,progress.total_bytes_estimate)s",
      "--progress-template",
      "postprocess:PP %(progress.postprocessor)s %(progress.status)s",
      "--print",
      "after_move:FILE %(filepath)s",
      "--merge-output-format",
      "mp4/webm/mkv",
      "--format",
      std::move(format),
      "--output",
      "%(title).180B [%(id)s].%(ext)s",
      "--paths",
      std::move(work_dir),
      std::move(link),
  };
}

platform::process::Command download_command(std::string format, std::string work_dir, std::string link) {
  platform::process::Command command = ytdlp_command();
  for (auto& argument : download_arguments(std::move(format), std::move(work_dir), std::move(link)))
    command.arg(std::move(argument));
  command.pipe_stdout().pipe_stderr();
  return command;
}

}  // namespace kestrel_bay::ytdlp
