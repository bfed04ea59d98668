/*
 * Creates a folder and any missing parents. create_folder_with_parents tries the path first and
 * climbs to the parent only when mkdir reports ENOENT, so existing ancestors cost one call each. A
 * folder found already there counts as made.
 */
#include "platform/folders.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform::files {

namespace {

bool is_folder(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Drops trailing slashes and the last name: "/a/b/" gives "/a", "/a" gives "/", and "a" or "/"
// gives "", meaning no parent.
std::string parent_of(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  end = path.find_last_of('/', end);
  if (end == std::string::npos) return {};
  const std::size_t parent_end = path.find_last_not_of('/', end);
  return parent_end == std::string::npos ? "/" : path.substr(0, parent_end + 1);
}

// Creates one folder; a folder already there counts as made, anything else there fails.
std::expected<void, std::error_code> make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  const int error = errno;
  // ENOENT is always passed on, so the caller can make the parent and try again.
  if (error != ENOENT && is_folder(path)) return {};
  return std::unexpected(std::error_code(error, std::system_category()));
}

}  // namespace

std::expected<void, std::error_code> create_folder_with_parents(const std::string& path) {
  if (path.empty()) return {};
  auto made = make_folder(path);
  if (made || made.error().value() != ENOENT) return made;
  // A missing parent: make it first, then try again.
  const std::string parent = parent_of(path);
  if (parent.empty() || parent == path) return made;
  if (auto parent_made = create_folder_with_parents(parent); !parent_made) return parent_made;
  return make_folder(path);
}

}  // namespace platform::files
