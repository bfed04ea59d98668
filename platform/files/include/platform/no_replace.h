#pragma once

#include <expected>
#include <string>
#include <system_error>

namespace platform::files {

// Moves and copies that never replace what is at the target, even when it appears between a
// caller's look-up and the call: they fail with std::errc::file_exists instead.

// Renames within one volume. Where the system cannot rename without replacing, a hard link
// and the removal of the old name do the same.
std::expected<void, std::error_code> rename_no_replace(const std::string& from, const std::string& to);

// Copies the bytes and permission bits of a file into a new file. A copy that fails part-way
// is removed, so nothing partial stays under the target name.
std::expected<void, std::error_code> copy_no_replace(const std::string& from, const std::string& to);

}  // namespace platform::files
