#include "ytdlp/download.h"

#include "ytdlp/download_command.h"
#include "ytdlp/download_output.h"
#include "ytdlp/link_check.h"
#include "ytdlp/save_download.h"
#include "ytdlp/tool_command.h"

#include "platform/finish_child.h"
#include "platform/line_reader.h"
#include "platform/path_metadata.h"
#include "platform/temp_folder.h"

#include <asio/cancellation_type.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace kestrel_bay::ytdlp {

namespace {

using platform::process::ChildProcess;
using platform::process::ExitStatus;
using platform::process::LineReader;
using ToolEnd = std::expected<ExitStatus, std::string>;

// The tool's side of the race: the tool and the readers of its two streams, each the one owner of
// its descriptor and of whether it has ended.
struct ToolSide {
  ChildProcess& child;
  LineReader output;
  LineReader errors;

  // Finished in every way its side waits for: exited, and nothing holds its output any more, so
  // that reading to the end and reaping would complete at once.
  bool finished() { return child.has_exited() && output.drained() && errors.drained(); }
};

// Decides the race as each side completes: the tool's side always decides it; the signal
// decides it only when the tool's side is not already complete, since that is looked at first.
struct ToolFirst {
  ToolSide* tool;

  asio::cancellation_type_t operator()(const std::exception_ptr&, const ToolEnd&) const {
    return asio::cancellation_type::terminal;
  }
  asio::cancellation_type_t operator()(const std::exception_ptr& error) const {
    return error || !tool->finished() ? asio::cancellation_type::terminal : asio::cancellation_type::none;
  }
};

platform::process::StreamReading reading(asio::awaitable<void> reader) {
  co_await std::move(reader);
  co_return std::expected<void, std::string>{};
}

// Both readers to their end, or the tool's end and a bounded drain, then the exit status.
asio::awaitable<ToolEnd> finish_tool(ToolSide& tool, DownloadOutput& output, std::string& errors, ProgressSink& sink) {
  // Built outside the co_await: g++ 12 may destroy temporaries of a co_await expression twice.
  auto reading_output = reading(read_download_output(tool.output, output, sink));
  auto reading_errors = reading(read_download_errors(tool.errors, errors, sink));
  co_return co_await platform::process::finish_child(tool.child, std::move(reading_output), std::move(reading_errors));
}

// Runs the tool to its end unless the run is stopped first; none when it was. The stop goes with
// the race, so a later cancel finds nothing to stop.
asio::awaitable<std::optional<ToolEnd>> race(ChildProcess& child, RunStop stop, DownloadOutput& output,
                                             std::string& errors, ProgressSink& sink) {
  ToolSide tool{child, LineReader(child.take_stdout()), LineReader(child.take_stderr())};

  const auto executor = co_await asio::this_coro::executor;
  auto finishing = finish_tool(tool, output, errors, sink);
  auto signalled = stop.requested();
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(executor, std::move(finishing), asio::experimental::deferred),
      asio::co_spawn(executor, std::move(signalled), asio::experimental::deferred));
  auto [order, tool_error, tool_end, signal_error] =
      co_await std::move(group).async_wait(ToolFirst{&tool}, asio::use_awaitable);
  if (!tool_error) co_return std::move(tool_end);
  if (!signal_error) co_return std::nullopt;
  // Neither side ended on its own: the run's task itself is being cancelled.
  std::rethrow_exception(tool_error);
}

asio::awaitable<DownloadResult> judge_ending(const ToolEnd& end, const DownloadOutput& output,
                                             const std::string& errors, platform::files::TempFolder& work_dir,
                                             std::string output_dir, std::stop_token quitting) {
  if (!end) co_return std::unexpected("Не удалось запустить yt-dlp: " + end.error());
  if (!end->success()) co_return std::unexpected(stderr_error_text(errors));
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
  const auto end = co_await race(*child, std::move(run->stop), output, errors, on_progress);
  if (!end) {
    child->kill_group();
    co_return std::nullopt;
  }
  co_return co_await judge_ending(*end, output, errors, *work_dir, std::move(output_dir), active.quitting());
}

}  // namespace kestrel_bay::ytdlp
