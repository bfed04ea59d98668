#include "platform/path_metadata.h"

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

}  // namespace platform::files
