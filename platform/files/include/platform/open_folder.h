#pragma once

#include "platform/unique_fd.h"

#include <expected>
#include <string>
#include <system_error>

namespace platform::files {

// A folder held by an open descriptor, with the path it was opened by. Work inside it goes through
// the descriptor, so that what its path, or a folder above it, leads to later changes nothing.
class OpenFolder {
 public:
  OpenFolder(posix::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

 private:
  posix::UniqueFd fd_;
  std::string path_;
};

// Opens the folder, following links, as a user's folder may be reached through one. Only the
// right to look inside it is needed.
std::expected<OpenFolder, std::error_code> open_folder(std::string path);

// Whether the name in the folder answers a look-up, following symbolic links; any failure counts
// as absent.
bool name_exists(const OpenFolder& folder, const std::string& name);

}  // namespace platform::files
