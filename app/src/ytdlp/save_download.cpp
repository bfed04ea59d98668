#include "ytdlp/save_download.h"

#include "ytdlp/free_target_path.h"

#include "platform/async_runtime.h"
#include "platform/folders.h"
#include "platform/no_replace.h"
#include "platform/path_metadata.h"
#include "platform/system_error.h"

namespace kestrel_bay::ytdlp {

namespace {

using platform::async::run_blocking;

std::string save_error(const std::string& output_dir, const std::string& reason) {
  return "Не удалось сохранить файл в " + output_dir + ": " + reason;
}

// The error of a job on the blocking pool: its own, or that it did not run to its end.
template <class Job>
std::string job_error(const Job& job) {
  return job ? platform::posix::error_text(job->error()) : job.error();
}

template <class Job>
bool succeeded(const Job& job) {
  return job && *job;
}

template <class Job>
bool target_taken(const Job& job) {
  return job && !*job && job->error() == std::errc::file_exists;
}

}  // namespace

std::expected<void, std::string> check_output_dir(const std::string& output_dir) {
  if (output_dir.empty()) return std::unexpected(save_error(output_dir, "папка не указана"));
  if (output_dir.find('\0') != std::string::npos)
    return std::unexpected(save_error(output_dir, "в пути к папке есть нулевой символ"));
  if (!output_dir.starts_with('/')) return std::unexpected(save_error(output_dir, "нужен полный путь к папке"));
  return {};
}

asio::awaitable<std::expected<std::string, std::string>> save_download(std::string file, std::string output_dir,
                                                                       std::stop_token quitting) {
  if (auto checked = check_output_dir(output_dir); !checked) co_return std::unexpected(std::move(checked.error()));
  // Every job is named before it is awaited: g++ 12 destroys a temporary lambda in a co_await
  // expression twice.
  auto create = [output_dir] { return platform::files::create_folder_with_parents(output_dir); };
  const auto created = co_await run_blocking(std::move(create));
  if (!succeeded(created)) co_return std::unexpected(save_error(output_dir, job_error(created)));

  const auto name = platform::files::file_name_parts(file);
  // The moves never replace a file: one that appeared under the chosen name since its look-up
  // sends the file on to the next free name. The look-ups may block on a slow folder, so they
  // run on the blocking pool too.
  std::uint64_t next = 0;
  for (;;) {
    auto find = [output_dir, name, next] { return free_target_path(output_dir, name, next); };
    auto target = co_await run_blocking(std::move(find));
    if (!target) co_return std::unexpected(save_error(output_dir, target.error()));
    auto rename = [file, to = target->path] { return platform::files::rename_no_replace(file, to); };
    const auto renamed = co_await run_blocking(std::move(rename));
    if (succeeded(renamed)) co_return std::move(target->path);
    if (!target_taken(renamed)) break;
    next = target->number + 1;
  }

  // Another volume, most likely: the copy is written under a hidden name beside the target and
  // given its name once whole, so that quitting or a failure part-way never leaves a cut-short
  // file under a name. The file itself stays behind and goes with the temporary folder.
  auto copy = [file, output_dir, quitting] { return platform::files::copy_hidden(file, output_dir, quitting); };
  auto copied = co_await run_blocking(std::move(copy));
  if (!succeeded(copied)) co_return std::unexpected(save_error(output_dir, job_error(copied)));
  platform::files::HiddenCopy hidden = std::move(**copied);
  for (;;) {
    auto find = [output_dir, name, next] { return free_target_path(output_dir, name, next); };
    auto target = co_await run_blocking(std::move(find));
    if (!target) co_return std::unexpected(save_error(output_dir, target.error()));
    auto place = [&hidden, to = target->path] { return hidden.put_in_place(to); };
    const auto placed = co_await run_blocking(std::move(place));
    if (succeeded(placed)) co_return std::move(target->path);
    if (!target_taken(placed)) co_return std::unexpected(save_error(output_dir, job_error(placed)));
    next = target->number + 1;
  }
}

}  // namespace kestrel_bay::ytdlp
