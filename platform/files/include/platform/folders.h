#pragma once

#include <expected>
#include <string>
#include <system_error>

namespace platform::files {

// Creates the folder and its missing parents; an existing folder is fine. The error is that
// of the system's last failed creation (a path naming a file gives "file exists").
std::expected<void, std::error_code> create_folder_with_parents(const std::string& path);

}  // namespace platform::files
