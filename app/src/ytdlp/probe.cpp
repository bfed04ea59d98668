/*
 * Runs the probe as one chain: the link is validated, yt-dlp is run with its shared options to
 * print one JSON answer, and that answer is read into records and reduced to the offered choices.
 * The first failing stage ends the chain with its own message.
 */
#include "ytdlp/probe.h"

#include <utility>

#include "platform/collect_output.h"
#include "platform/text.h"
#include "ytdlp/answer_reader.h"
#include "ytdlp/link_check.h"
#include "ytdlp/offered_choices.h"
#include "ytdlp/tool_command.h"

namespace kestrel_bay::ytdlp {

asio::awaitable<std::expected<VideoInfo, std::string>> probe_video(std::string link) {
  const auto url = validate_url(link);
  if (!url) co_return std::unexpected(url.error());
  co_return co_await describe_video(url->href());
}

asio::awaitable<std::expected<VideoInfo, std::string>> describe_video(std::string href) {
  platform::process::Command command = ytdlp_command();
  command.arg("--dump-single-json").arg(std::move(href));
  // The child is gone once this returns: only its bytes and exit status are kept.
  const auto output = co_await platform::process::collect_output(std::move(command));
  if (!output) co_return std::unexpected("Не удалось запустить yt-dlp: " + output.error());
  // The exit status is judged before stdout is read, so output from a failed run is never parsed;
  // its message comes from the tool's standard error instead.
  if (!output->status.success())
    co_return std::unexpected(stderr_error_text(platform::text::decode_utf8_lossy(output->stderr_bytes)));

  auto info = read_info(output->stdout_bytes);
  if (!info) co_return std::unexpected("Не удалось разобрать ответ yt-dlp: " + info.error());
  co_return video_info_from(std::move(*info));
}

}  // namespace kestrel_bay::ytdlp
