#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <system_error>

namespace platform::files {

// Moves and copies that never replace what is at the target, even when it appears between a
// caller's look-up and the call: they fail with std::errc::file_exists instead.

// Renames within one volume. Where the system cannot rename without replacing, a hard link
// and the removal of the old name do the same.
std::expected<void, std::error_code> rename_no_replace(const std::string& from, const std::string& to);

// A whole copy under a hidden name in the folder it was made in, waiting to be given its name.
// It is removed when the handle goes, unless it has been put in place.
class HiddenCopy {
 public:
  HiddenCopy(HiddenCopy&& other) noexcept;
  HiddenCopy& operator=(HiddenCopy&&) = delete;
  ~HiddenCopy();

  const std::string& path() const { return path_; }

  // Gives the copy the name `to` in the same folder, as rename_no_replace does.
  std::expected<void, std::error_code> put_in_place(const std::string& to);

 private:
  friend std::expected<HiddenCopy, std::error_code> copy_hidden(const std::string&, const std::string&,
                                                                std::stop_token);
  explicit HiddenCopy(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

// Copies the bytes and permission bits of a regular file, never through a symbolic link, into a
// new file under a hidden name in `folder`, so that nothing partial ever stands under a name
// that someone looks for. A copy that fails part-way, or sees `stop` requested between two
// chunks (std::errc::operation_canceled), is removed.
std::expected<HiddenCopy, std::error_code> copy_hidden(const std::string& from, const std::string& folder,
                                                       std::stop_token stop = {});

}  // namespace platform::files
