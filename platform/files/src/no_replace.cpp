#include "platform/no_replace.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::expected<void, std::error_code> copy_bytes(int from, int to) {
  char buffer[128 * 1024];
  for (;;) {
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

std::expected<void, std::error_code> copy_no_replace(const std::string& from, const std::string& to) {
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return std::unexpected(last_error());
  struct stat status;
  if (::fstat(source.get(), &status) != 0) return std::unexpected(last_error());
  const mode_t permissions = status.st_mode & 07777;

  UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions));
  if (target.get() < 0) return std::unexpected(last_error());
  std::expected<void, std::error_code> copied = copy_bytes(source.get(), target.get());
  if (copied && ::fchmod(target.get(), permissions) != 0) copied = std::unexpected(last_error());
  if (copied && !target.close()) copied = std::unexpected(last_error());
  if (!copied) ::unlink(to.c_str());
  return copied;
}

}  // namespace platform::files
