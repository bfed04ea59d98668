#pragma once

#include "platform/open_folder.h"
#include "platform/unique_fd.h"

#include <expected>
#include <stop_token>
#include <string>
#include <system_error>

namespace platform::files {

// Names given to files in a folder through its descriptor. A name is never taken from what stands
// under it, even from what appears there between a caller's look-up and the call (that fails
// with std::errc::file_exists), and a file gets its name only once its data are on the disk.

// Gives the open regular file a further name in the folder. From another volume it fails with
// std::errc::cross_device_link; where the file system has no hard links, with its own error.
std::expected<void, std::error_code> link_into(int file, const OpenFolder& folder, const std::string& name);

// A whole copy in a folder, flushed, that waits to be given its name: a file without a name where
// the file system makes such files, else one under a hidden name, removed when the handle goes
// unless the copy has been put in place.
class PendingCopy {
 public:
  PendingCopy(PendingCopy&& other) noexcept;
  PendingCopy& operator=(PendingCopy&&) = delete;
  ~PendingCopy();

  // Gives the copy the name in its folder. Where the file system can neither rename without
  // replacing nor link, the name is first made as a new empty file of one's own and the copy
  // renamed over it.
  std::expected<void, std::error_code> put_in_place(const std::string& name);

 private:
  friend std::expected<PendingCopy, std::error_code> copy_into(int, const OpenFolder&, std::stop_token);
  PendingCopy(posix::UniqueFd folder, std::stop_token stop) : folder_(std::move(folder)), stop_(std::move(stop)) {}

  std::expected<void, std::error_code> fill_unnamed(int from);
  std::expected<void, std::error_code> fill_hidden(int from);

  posix::UniqueFd folder_;
  posix::UniqueFd file_;
  // Empty while the copy has no name.
  std::string hidden_name_;
  std::stop_token stop_;
};

// Copies the bytes and permission bits of an open regular file into a new file of the folder that
// no one looks for, so that nothing partial ever stands under a name. A copy that fails part-way,
// or sees `stop` requested between two chunks (std::errc::operation_canceled), leaves nothing.
std::expected<PendingCopy, std::error_code> copy_into(int from, const OpenFolder& folder, std::stop_token stop = {});

}  // namespace platform::files
