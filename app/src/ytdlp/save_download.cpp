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
std::string job_error(const std::expected<std::expected<void, std::error_code>, std::string>& job) {
  return job ? platform::posix::error_text(job->error()) : job.error();
}

bool target_taken(const std::expected<std::expected<void, std::error_code>, std::string>& job) {
  return job && !*job && job->error() == std::errc::file_exists;
}

}  // namespace

asio::awaitable<std::expected<std::string, std::string>> save_download(std::string file, std::string output_dir) {
  // Every job is named before it is awaited: g++ 12 destroys a temporary lambda in a co_await
  // expression twice.
  auto create = [output_dir] { return platform::files::create_folder_with_parents(output_dir); };
  const auto created = co_await run_blocking(std::move(create));
  if (!created || !*created) co_return std::unexpected(save_error(output_dir, job_error(created)));

  const auto name = platform::files::file_name_parts(file);
  // The moves never replace a file: one that appeared under the chosen name since its
  // look-up sends the file on to the next free name.
  for (std::uint64_t first = 0;;) {
    // The look-ups may block on a slow folder, so they run on the blocking pool too.
    auto find = [output_dir, name, first] { return free_target_path(output_dir, name, first); };
    auto found = co_await run_blocking(std::move(find));
    if (!found) co_return std::unexpected(save_error(output_dir, found.error()));
    auto& target = *found;
    first = target.number + 1;

    auto rename = [file, to = target.path] { return platform::files::rename_no_replace(file, to); };
    const auto renamed = co_await run_blocking(std::move(rename));
    if (renamed && *renamed) co_return std::move(target.path);
    if (target_taken(renamed)) continue;

    // Another volume, most likely: the copy stays behind and goes with the temporary folder.
    auto copy = [file, to = target.path] { return platform::files::copy_no_replace(file, to); };
    const auto copied = co_await run_blocking(std::move(copy));
    if (copied && *copied) co_return std::move(target.path);
    if (target_taken(copied)) continue;
    co_return std::unexpected(save_error(output_dir, job_error(copied)));
  }
}

}  // namespace kestrel_bay::ytdlp
