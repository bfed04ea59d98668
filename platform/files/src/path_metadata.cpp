/*
 * Splits slash-separated paths into names, takes the last name apart into stem and extension, and
 * joins a folder and a name, all on strings without touching the file system.
 */
#include "platform/path_metadata.h"

namespace platform::files {

namespace {

// The last component that names something, unless it leads up.
std::optional<std::string_view> file_name(std::string_view path) {
  const auto names = path_names(path);
  if (names.empty() || names.back() == "..") return std::nullopt;
  return names.back();
}

}  // namespace

std::vector<std::string_view> path_names(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // Empty parts and "." are dropped, ".." is kept: "/a/./b//../c" gives a, b, .., c.
    if (!part.empty() && part != ".") names.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return names;
}

FileNameParts file_name_parts(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return {};
  const std::size_t dot = name->rfind('.');
  // A leading dot starts no extension: ".profile" stays whole; "x.tar.gz" splits into "x.tar" and
  // "gz".
  if (dot == std::string_view::npos || dot == 0) return {std::string(*name), std::nullopt};
  return {std::string(name->substr(0, dot)), std::string(name->substr(dot + 1))};
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // An empty folder gives "/name".
  if (!joined.ends_with('/')) joined += '/';
  return joined.append(name);
}

}  // namespace platform::files
