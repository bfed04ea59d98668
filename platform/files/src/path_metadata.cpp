#include "platform/path_metadata.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace platform::files {

namespace {

// The last component that names something: empty parts and "." are no components.
std::optional<std::string_view> file_name(std::string_view path) {
  std::optional<std::string_view> last;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") last = part;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (last == "..") return std::nullopt;
  return last;
}

// The path with every link, "." and ".." resolved; none when the system cannot resolve it.
std::optional<std::string> real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace

FileNameParts file_name_parts(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return {};
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(*name), std::nullopt};
  return {std::string(name->substr(0, dot)), std::string(name->substr(dot + 1))};
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.ends_with('/')) joined += '/';
  return joined.append(name);
}

bool path_exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

bool regular_file_within(const std::string& folder, const std::string& path) {
  // The system would see a path holding a NUL cut short at it.
  if (!path.starts_with('/') || path.find('\0') != std::string::npos || folder.find('\0') != std::string::npos)
    return false;
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const std::size_t last_slash = path.rfind('/');
  const auto parent = real_path(last_slash == 0 ? "/" : path.substr(0, last_slash));
  auto inside = real_path(folder);
  if (!parent || !inside) return false;
  if (*parent == *inside) return true;
  if (!inside->ends_with('/')) *inside += '/';
  return parent->starts_with(*inside);
}

}  // namespace platform::files
