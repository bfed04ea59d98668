#include "ytdlp/save_download.h"

#include "ytdlp/download.h"
#include "ytdlp/free_target_path.h"

#include "platform/async_runtime.h"
#include "platform/file_within.h"
#include "platform/folders.h"
#include "platform/no_replace.h"
#include "platform/path_metadata.h"
#include "platform/system_error.h"

#include <cstdint>

namespace kestrel_bay::ytdlp {

namespace {

using platform::async::run_blocking;
using platform::files::FileNameParts;
using platform::files::OpenFolder;
using SaveResult = std::expected<std::string, std::string>;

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

std::expected<OpenFolder, std::error_code> open_output_folder(const std::string& output_dir) {
  if (auto created = platform::files::create_folder_with_parents(output_dir); !created)
    return std::unexpected(created.error());
  return platform::files::open_folder(output_dir);
}

// Places the file under the first free name with `place`. Placing never replaces a file: one that
// appeared under the chosen name since its look-up sends the file on to the next free name. The
// look-ups may block on a slow folder, so they run on the blocking pool too.
template <class Place>
asio::awaitable<SaveResult> place_under_free_name(const OpenFolder& folder, const std::string& output_dir,
                                                  const FileNameParts& name, Place place) {
  // Every job is named before it is awaited: g++ 12 destroys a temporary lambda in a co_await
  // expression twice.
  for (std::uint64_t next = 0;;) {
    auto find = [&folder, &name, next] { return free_target_path(folder, name, next); };
    const auto target = co_await run_blocking(std::move(find));
    if (!target) co_return std::unexpected(save_error(output_dir, target.error()));
    auto put = [&place, &to = target->name] { return place(to); };
    const auto placed = co_await run_blocking(std::move(put));
    if (succeeded(placed)) co_return platform::files::join_path(output_dir, target->name);
    if (!target_taken(placed)) co_return std::unexpected(save_error(output_dir, job_error(placed)));
    next = target->number + 1;
  }
}

}  // namespace

std::expected<void, std::string> check_output_dir(const std::string& output_dir) {
  if (output_dir.empty()) return std::unexpected(save_error(output_dir, "папка не указана"));
  if (output_dir.find('\0') != std::string::npos)
    return std::unexpected(save_error(output_dir, "в пути к папке есть нулевой символ"));
  if (!output_dir.starts_with('/')) return std::unexpected(save_error(output_dir, "нужен полный путь к папке"));
  return {};
}

asio::awaitable<SaveResult> save_download(std::string file, platform::files::TempFolder& work_dir,
                                          std::string output_dir, std::stop_token quitting) {
  // Only a file of the tool's own is taken: a report naming anything else, a link or a folder,
  // must not move or copy a user's file or folder into the output folder. Once open, the file is
  // never looked up by its path again.
  const auto source = platform::files::open_file_within(work_dir.folder(), file);
  if (!source) co_return std::unexpected(missing_file_error());
  auto open = [output_dir] { return open_output_folder(output_dir); };
  const auto folder = co_await run_blocking(std::move(open));
  if (!succeeded(folder)) co_return std::unexpected(save_error(output_dir, job_error(folder)));
  const OpenFolder& into = **folder;
  const auto name = platform::files::file_name_parts(file);

  // On the same volume the file itself takes the name, and nothing is copied.
  auto link = [&](const std::string& to) { return platform::files::link_into(source->get(), into, to); };
  auto linked = co_await place_under_free_name(into, output_dir, name, std::move(link));
  if (linked) co_return std::move(*linked);

  // Another volume, most likely, where the file is copied; the reason the link failed is dropped.
  // The open file outlives its folder, which therefore goes first: an exit while the copy stalls
  // on a slow disk leaves no temporary folder, and the copy, without a name, leaves nothing.
  work_dir.remove();
  auto copy = [&] { return platform::files::copy_into(source->get(), into, quitting); };
  auto copied = co_await run_blocking(std::move(copy));
  if (!succeeded(copied)) co_return std::unexpected(save_error(output_dir, job_error(copied)));
  auto put = [&pending = **copied](const std::string& to) { return pending.put_in_place(to); };
  co_return co_await place_under_free_name(into, output_dir, name, std::move(put));
}

}  // namespace kestrel_bay::ytdlp
