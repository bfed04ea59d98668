#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::files {

// The last component of a path split at its last dot. A name without a dot, or whose only
// dot is its first character, is all stem; "a." has an empty extension. A path without a
// file name (empty, a root, ending in "..") gives an empty stem and no extension.
struct FileNameParts {
  std::string stem;
  std::optional<std::string> extension;
};

FileNameParts file_name_parts(std::string_view path);

// Joins with one "/" between, unless the folder already ends with one.
std::string join_path(std::string_view folder, std::string_view name);

// Whether the system gives the status of the path, following symbolic links; any failure
// counts as absent.
bool path_exists(const std::string& path);

// Whether the absolute path names a regular file itself (not through a symbolic link) that
// lies inside the folder or in a folder below it. The folders on the way are judged by where
// they really lead, so "..", "." and links among them can neither lead out nor hide a way out.
bool regular_file_within(const std::string& folder, const std::string& path);

}  // namespace platform::files
