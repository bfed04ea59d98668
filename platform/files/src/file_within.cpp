#include "platform/file_within.h"

#include "platform/path_metadata.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform::files {

namespace {

using posix::UniqueFd;

std::unexpected<std::error_code> not_a_file_within() {
  return std::unexpected(std::make_error_code(std::errc::invalid_argument));
}

// Whether the path ends in a name of its own: after a last slash, "", "." and ".." name a folder.
bool ends_in_a_name(std::string_view path) {
  const std::string_view last = path.substr(path.rfind('/') + 1);
  return !last.empty() && last != "." && last != "..";
}

std::expected<UniqueFd, std::error_code> open_below(int folder, std::string_view name, int flags) {
  UniqueFd opened(::openat(folder, std::string(name).c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (opened.get() < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return opened;
}

}  // namespace

std::expected<UniqueFd, std::error_code> open_file_within(const OpenFolder& folder, std::string_view path) {
  // The system would see a path holding a NUL cut short at it.
  if (!path.starts_with('/') || !folder.path().starts_with('/') || path.find('\0') != std::string_view::npos ||
      !ends_in_a_name(path))
    return not_a_file_within();
  const auto base = path_names(folder.path());
  auto below = path_names(path);
  if (below.size() <= base.size() || !std::equal(base.begin(), base.end(), below.begin())) return not_a_file_within();
  below.erase(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(base.size()));
  const std::string_view file = below.back();
  below.pop_back();

  // The folders walked into below the folder; ".." goes back out of the last of them.
  std::vector<UniqueFd> way;
  const auto here = [&] { return way.empty() ? folder.fd() : way.back().get(); };
  for (const std::string_view name : below) {
    if (name == "..") {
      if (way.empty()) return not_a_file_within();
      way.pop_back();
      continue;
    }
    auto opened = open_below(here(), name, O_PATH | O_DIRECTORY);
    if (!opened) return std::unexpected(opened.error());
    way.push_back(std::move(*opened));
  }
  auto opened = open_below(here(), file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!opened) return opened;
  struct stat status;
  if (::fstat(opened->get(), &status) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
  if (!S_ISREG(status.st_mode)) return not_a_file_within();
  return opened;
}

}  // namespace platform::files
