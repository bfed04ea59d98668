/*
 * Opens a folder by path as an O_PATH directory descriptor kept with that path, and tests whether
 * names exist below such a folder.
 */
#include "platform/open_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::files {

std::expected<OpenFolder, std::error_code> open_folder(std::string path) {
  posix::UniqueFd fd(::openat(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return OpenFolder(std::move(fd), std::move(path));
}

bool name_exists(const OpenFolder& folder, const std::string& name) {
  struct stat status;
  // Flags 0 follow a final symlink, so a dangling link counts as absent.
  return ::fstatat(folder.fd(), name.c_str(), &status, 0) == 0;
}

}  // namespace platform::files
