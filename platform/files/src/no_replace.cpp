#include "platform/no_replace.h"

#include "random_name.h"

#include "platform/path_metadata.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::files {

namespace {

using posix::UniqueFd;

std::error_code last_error() { return {errno, std::system_category()}; }

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::expected<void, std::error_code> copy_bytes(int from, int to, const std::stop_token& stop) {
  char buffer[128 * 1024];
  for (;;) {
    if (stop.stop_requested()) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    const ssize_t count = ::read(from, buffer, sizeof buffer);
    if (count == 0) return {};
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (!write_all(to, buffer, static_cast<std::size_t>(count))) return std::unexpected(last_error());
  }
}

}  // namespace

std::expected<void, std::error_code> rename_no_replace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
#endif
  // A new hard link never replaces anything.
  if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  // The file is in place under its new name; an old name left behind is only clutter.
  ::unlink(from.c_str());
  return {};
}

HiddenCopy::HiddenCopy(HiddenCopy&& other) noexcept : path_(std::exchange(other.path_, {})) {}

HiddenCopy::~HiddenCopy() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::expected<void, std::error_code> HiddenCopy::put_in_place(const std::string& to) {
  auto placed = rename_no_replace(path_, to);
  if (placed) path_.clear();
  return placed;
}

std::expected<HiddenCopy, std::error_code> copy_hidden(const std::string& from, const std::string& folder,
                                                       std::stop_token stop) {
  // Without O_NONBLOCK a FIFO put in the file's place would hold the copy up until a writer came.
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (source.get() < 0) return std::unexpected(last_error());
  struct stat status;
  if (::fstat(source.get(), &status) != 0) return std::unexpected(last_error());
  if (!S_ISREG(status.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const mode_t permissions = status.st_mode & 07777;

  UniqueFd target;
  std::string path;
  for (int attempt = 0; target.get() < 0; ++attempt) {
    if (attempt == detail::max_name_attempts) return std::unexpected(std::make_error_code(std::errc::file_exists));
    path = join_path(folder, detail::random_name());
    target.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (target.get() < 0 && errno != EEXIST) return std::unexpected(last_error());
  }
  HiddenCopy copy(std::move(path));
  if (auto copied = copy_bytes(source.get(), target.get(), stop); !copied) return std::unexpected(copied.error());
  if (::fchmod(target.get(), permissions) != 0) return std::unexpected(last_error());
  if (!target.close()) return std::unexpected(last_error());
  return copy;
}

}  // namespace platform::files
