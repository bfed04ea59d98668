/*
 * Makes a private temporary folder under the system's temporary base and removes it, with all its
 * content, when its TempFolder goes. The base comes from TMPDIR, the Darwin per-user folder or
 * /tmp, and is made absolute against the current folder. create draws random names until mkdir
 * succeeds, then opens the folder at once. Failures come back as text, with paths rendered by
 * quoted_path.
 */
#include "platform/temp_folder.h"

#include "random_name.h"

#include "platform/path_metadata.h"
#include "platform/system_error.h"

#include <unicode/utf8.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::files {

namespace {

constexpr int max_removal_passes = 1000;

std::string system_base() {
  // A set TMPDIR wins even when empty; temp_directory then resolves it to the current folder.
  if (const char* tmpdir = std::getenv("TMPDIR")) return tmpdir;
#ifdef _CS_DARWIN_USER_TEMP_DIR
  char buffer[1024];
  const size_t length = ::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer);
  // The returned length counts the NUL; a length past the buffer means the text was cut short, so
  // /tmp is used.
  if (length > 0 && length <= sizeof buffer) return std::string(buffer, length - 1);
#endif
  return "/tmp";
}

std::string escaped(const char* form, unsigned value) {
  char buffer[16];
  const int length = std::snprintf(buffer, sizeof buffer, form, value);
  return std::string(buffer, length);
}

}  // namespace

std::expected<std::string, std::string> temp_directory() {
  std::string base = system_base();
  if (base.starts_with('/')) return base;
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return std::unexpected(posix::error_text(error));
  return join_path(current.native(), base);
}

std::expected<TempFolder, std::string> TempFolder::create() {
  const auto base = temp_directory();
  if (!base) return std::unexpected(base.error());
  for (int attempt = 0; attempt < detail::max_name_attempts; ++attempt) {
    std::string path = join_path(*base, detail::random_name());
    if (::mkdir(path.c_str(), 0777) != 0) {
      // A taken name: draw another.
      if (errno == EEXIST) continue;
      return std::unexpected(posix::system_error_text(errno) + " at path " + quoted_path(path));
    }
    // Opened at once, before anything else can work in it.
    posix::UniqueFd fd(::openat(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
      const int error = errno;
      ::rmdir(path.c_str());
      return std::unexpected(posix::system_error_text(error) + " at path " + quoted_path(path));
    }
    return TempFolder(OpenFolder(std::move(fd), std::move(path)));
  }
  // Every one of max_name_attempts names was taken.
  return std::unexpected("too many temporary files exist at path " + quoted_path(*base));
}

TempFolder::TempFolder(TempFolder&& other) noexcept : folder_(std::exchange(other.folder_, std::nullopt)) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    // The folder held so far is removed before the other's is taken.
    remove();
    folder_ = std::exchange(other.folder_, std::nullopt);
  }
  return *this;
}

TempFolder::~TempFolder() { remove(); }

void TempFolder::remove() noexcept {
  if (!folder_) return;
  // Processes just killed may still finish creating an entry while the folder goes, which
  // leaves it not empty: take what came and try again, a bounded number of times.
  std::error_code error;
  for (int pass = 0; pass < max_removal_passes; ++pass) {
    std::filesystem::remove_all(folder_->path(), error);
    // Success or any other error ends the passes; the error is dropped, since removal cannot fail
    // outward.
    if (error != std::errc::directory_not_empty) break;
    std::this_thread::yield();
  }
  // Empty afterwards, so a later remove or the destructor does nothing.
  folder_.reset();
}

std::string quoted_path(std::string_view path) {
  std::string quoted = "\"";
  const auto* bytes = reinterpret_cast<const uint8_t*>(path.data());
  const int32_t length = static_cast<int32_t>(path.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one code point and sets c negative for an invalid sequence; each byte
    // of that sequence is then shown as \xHH, so byte 0xFF becomes "\xFF".
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      for (int32_t j = start; j < i; ++j) quoted += escaped("\\x%02X", bytes[j]);
    } else if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == 0) {
      quoted += "\\0";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      quoted += escaped("\\u{%x}", static_cast<unsigned>(c));
    } else {
      quoted.append(path.substr(start, i - start));
    }
  }
  return quoted + '"';
}

}  // namespace platform::files
