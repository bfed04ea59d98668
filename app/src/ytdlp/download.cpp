#include "ytdlp/download.h"

#include "ytdlp/download_command.h"
#include "ytdlp/download_output.h"
#include "ytdlp/link_check.h"
#include "ytdlp/save_download.h"
#include "ytdlp/tool_command.h"

#include "platform/finish_child.h"
#include "platform/line_reader.h"
#include "platform/temp_folder.h"

#include <variant>

namespace kestrel_bay::ytdlp {

namespace {

using platform::process::ChildEnd;
using platform::process::ChildProcess;
using platform::process::ExitStatus;
using platform::process::LineReader;
using platform::process::Stopped;

platform::process::StreamReading reading(asio::awaitable<void> reader) {
  co_await std::move(reader);
  co_return std::expected<void, std::string>{};
}

// Runs the tool to its end, reading its two streams, unless the run is stopped first. The stop
// goes with this call, so a later cancel finds nothing to stop.
asio::awaitable<std::expected<ChildEnd, std::string>> run_tool(ChildProcess& child, RunStop stop,
                                                               DownloadOutput& output, std::string& errors,
                                                               ProgressSink& sink) {
  // Each reader is the one owner of its pipe and of whether its stream has ended.
  LineReader output_reader(child.take_stdout());
  LineReader errors_reader(child.take_stderr());
  // Built outside the co_await: g++ 12 may destroy temporaries of a co_await expression twice.
  auto reading_output = reading(read_download_output(output_reader, output, sink));
  auto reading_errors = reading(read_download_errors(errors_reader, errors, sink));
  // The tool has finished in every way its end waits for: exited, and nothing holds its output.
  auto finished = [&] { return child.has_exited() && output_reader.drained() && errors_reader.drained(); };
  platform::process::StopRequest stopping{stop.requested(), finished};
  co_return co_await platform::process::finish_child(child, std::move(reading_output), std::move(reading_errors),
                                                     std::move(stopping));
}

asio::awaitable<DownloadResult> judge_ending(const ExitStatus& end, const DownloadOutput& output,
                                             const std::string& errors, platform::files::TempFolder& work_dir,
                                             std::string output_dir, std::stop_token quitting) {
  if (!end.success()) co_return std::unexpected(stderr_error_text(errors));
  if (!output.file) co_return std::unexpected(missing_file_error());
  auto saved = co_await save_download(*output.file, work_dir, std::move(output_dir), quitting);
  // Quitting cut the copy short: nothing was saved, as when quitting stops the race.
  if (!saved && quitting.stop_requested()) co_return std::nullopt;
  if (!saved) co_return std::unexpected(std::move(saved.error()));
  co_return std::move(*saved);
}

}  // namespace

std::string missing_file_error() { return "yt-dlp не сообщил, куда сохранил файл."; }

asio::awaitable<DownloadResult> run_download(std::string url, std::string format, std::optional<std::uint64_t> size,
                                             std::string output_dir, ProgressSink& on_progress,
                                             ActiveDownload& active) {
  const auto link = validate_url(url);
  if (!link) co_return std::unexpected(link.error());
  // A folder that cannot be saved into is refused before anything is started.
  if (auto checked = check_output_dir(output_dir); !checked) co_return std::unexpected(std::move(checked.error()));

  auto run = active.start_run();
  // The application is quitting: nothing is started.
  if (!run) co_return std::nullopt;

  // Released in reverse: the tool's handle, then the temporary folder, then the run's stop if the
  // race has not taken it, and last its listing, which quitting waits for.
  auto work_dir = platform::files::TempFolder::create();
  if (!work_dir) co_return std::unexpected("Не удалось создать временную папку: " + work_dir.error());
  auto child = download_command(std::move(format), work_dir->path(), link->href()).spawn();
  if (!child) co_return std::unexpected("Не удалось запустить yt-dlp: " + child.error());

  DownloadOutput output(size);
  std::string errors;
  const auto end = co_await run_tool(*child, std::move(run->stop), output, errors, on_progress);
  if (!end) co_return std::unexpected("Не удалось запустить yt-dlp: " + end.error());
  // Stopped: its tool's whole group is gone already.
  if (std::holds_alternative<Stopped>(*end)) co_return std::nullopt;
  co_return co_await judge_ending(std::get<ExitStatus>(*end), output, errors, *work_dir, std::move(output_dir),
                                  active.quitting());
}

}  // namespace kestrel_bay::ytdlp
