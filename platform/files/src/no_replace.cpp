#include "platform/no_replace.h"

#include "random_name.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::files {

namespace {

using posix::UniqueFd;

std::unexpected<std::error_code> last_error() {
  return std::unexpected(std::error_code(errno, std::system_category()));
}

bool taken(const std::expected<void, std::error_code>& placed) {
  return !placed && placed.error() == std::errc::file_exists;
}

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

// The whole file from its start, whatever its descriptor's position.
std::expected<void, std::error_code> copy_bytes(int from, int to, const std::stop_token& stop) {
  char buffer[128 * 1024];
  for (off_t offset = 0;;) {
    if (stop.stop_requested()) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    const ssize_t count = ::pread(from, buffer, sizeof buffer, offset);
    if (count == 0) return {};
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (!write_all(to, buffer, static_cast<std::size_t>(count))) return last_error();
    offset += count;
  }
}

// The bytes and permission bits, then on the disk, so that a name given next never stands on less.
std::expected<void, std::error_code> fill(int from, int to, const std::stop_token& stop) {
  struct stat status;
  if (::fstat(from, &status) != 0) return last_error();
  if (auto copied = copy_bytes(from, to, stop); !copied) return copied;
  if (::fchmod(to, status.st_mode & 07777) != 0 || ::fdatasync(to) != 0) return last_error();
  return {};
}

// A name for an open file, also one without a name, through its entry in /proc: linkat needs no
// privilege that way, and the file is not looked up again by any path of its own.
std::expected<void, std::error_code> link_descriptor(int file, int folder, const std::string& name) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file);
  if (::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return last_error();
  return {};
}

// Reserves the name with a new empty file of one's own and renames the hidden file over it: the
// way left where the file system can neither rename without replacing nor link.
std::expected<void, std::error_code> rename_over_reservation(int folder, const std::string& hidden,
                                                             const std::string& name) {
  UniqueFd reserved(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (reserved.get() < 0) return last_error();
  reserved.reset(-1);
  if (::renameat(folder, hidden.c_str(), folder, name.c_str()) == 0) return {};
  const auto failed = last_error();
  ::unlinkat(folder, name.c_str(), 0);
  return failed;
}

// Each way is taken where the one before it is refused; a name found taken ends the search.
std::expected<void, std::error_code> rename_no_replace(int folder, const std::string& hidden, const std::string& name) {
  if (::renameat2(folder, hidden.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return last_error();
  // A new hard link never replaces anything; the hidden name left behind is only clutter.
  if (::linkat(folder, hidden.c_str(), folder, name.c_str(), 0) == 0) {
    ::unlinkat(folder, hidden.c_str(), 0);
    return {};
  }
  if (errno == EEXIST) return last_error();
  return rename_over_reservation(folder, hidden, name);
}

}  // namespace

std::expected<void, std::error_code> link_into(int file, const OpenFolder& folder, const std::string& name) {
  // A file on another volume is not flushed for nothing before the link fails: it is copied.
  struct stat file_status, folder_status;
  if (::fstat(file, &file_status) != 0 || ::fstat(folder.fd(), &folder_status) != 0) return last_error();
  if (file_status.st_dev != folder_status.st_dev)
    return std::unexpected(std::make_error_code(std::errc::cross_device_link));
  if (::fdatasync(file) != 0) return last_error();
  return link_descriptor(file, folder.fd(), name);
}

PendingCopy::PendingCopy(PendingCopy&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      hidden_name_(std::exchange(other.hidden_name_, {})),
      stop_(std::move(other.stop_)) {}

PendingCopy::~PendingCopy() {
  if (!hidden_name_.empty()) ::unlinkat(folder_.get(), hidden_name_.c_str(), 0);
}

std::expected<void, std::error_code> PendingCopy::fill_unnamed(int from) {
  file_.reset(::openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file_.get() < 0) return last_error();
  return fill(from, file_.get(), stop_);
}

std::expected<void, std::error_code> PendingCopy::fill_hidden(int from) {
  UniqueFd hidden;
  std::string name;
  for (int attempt = 0; hidden.get() < 0; ++attempt) {
    if (attempt == detail::max_name_attempts) return std::unexpected(std::make_error_code(std::errc::file_exists));
    name = detail::random_name();
    hidden.reset(::openat(folder_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (hidden.get() < 0 && errno != EEXIST) return last_error();
  }
  auto filled = fill(from, hidden.get(), stop_);
  if (!filled) {
    ::unlinkat(folder_.get(), name.c_str(), 0);
    return filled;
  }
  file_ = std::move(hidden);
  hidden_name_ = std::move(name);
  return {};
}

std::expected<void, std::error_code> PendingCopy::put_in_place(const std::string& name) {
  if (hidden_name_.empty()) {
    auto linked = link_descriptor(file_.get(), folder_.get(), name);
    if (linked || taken(linked)) return linked;
    // A file system that makes files without a name but cannot link them: the copy is copied
    // once more, under a hidden name.
    if (auto hidden = fill_hidden(file_.get()); !hidden) return hidden;
  }
  auto placed = rename_no_replace(folder_.get(), hidden_name_, name);
  if (placed) hidden_name_.clear();
  return placed;
}

std::expected<PendingCopy, std::error_code> copy_into(int from, const OpenFolder& folder, std::stop_token stop) {
  UniqueFd own_folder(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
  if (own_folder.get() < 0) return last_error();
  PendingCopy copy(std::move(own_folder), std::move(stop));
  auto filled = copy.fill_unnamed(from);
  // Files without a name are refused where the file system does not make them: a hidden name then.
  if (!filled && copy.file_.get() < 0) filled = copy.fill_hidden(from);
  if (!filled) return std::unexpected(filled.error());
  return copy;
}

}  // namespace platform::files
