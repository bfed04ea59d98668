#pragma once

#include "platform/open_folder.h"
#include "platform/unique_fd.h"

#include <expected>
#include <string_view>
#include <system_error>

namespace platform::files {

// Opens for reading the regular file that `path` names inside the folder: an absolute path that
// begins with the folder's own path, as the folder was opened, followed by names below it. Each
// folder on the way is opened through the one above it, from the folder's descriptor on, and no
// symbolic link is followed; ".." may not lead above the folder; "." and repeated slashes are
// nothing. A FIFO cannot hold the opening up. A path outside the folder, or one that names
// anything but a regular file, fails with std::errc::invalid_argument; otherwise the system's
// error tells what failed on the way.
std::expected<posix::UniqueFd, std::error_code> open_file_within(const OpenFolder& folder, std::string_view path);

}  // namespace platform::files
