#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// The last component of a path split at its last dot. A name without a dot, or whose only
// dot is its first character, is all stem; "a." has an empty extension. A path without a
// file name (empty, a root, ending in "..") gives an empty stem and no extension.
struct FileNameParts {
  std::string stem;
  std::optional<std::string> extension;
};

FileNameParts file_name_parts(std::string_view path);

// The names a path goes through, in order: empty parts and "." are none, so "/a//./b" gives a, b.
std::vector<std::string_view> path_names(std::string_view path);

// Joins with one "/" between, unless the folder already ends with one.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace platform::files
