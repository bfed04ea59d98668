#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace kb_test {

// A new folder under base, removed with its contents when the handle goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& base = "/tmp");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets TMPDIR for the handle's life.
class TmpdirOverride {
 public:
  explicit TmpdirOverride(const std::string& value);
  ~TmpdirOverride();

 private:
  std::optional<std::string> old_;
};

// Lowers this process's file-size limit for the handle's life, with SIGXFSZ ignored, so that a
// write beyond it fails with "File too large" instead of killing the test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_limit_{};
  void (*old_handler_)(int);
};

// A new folder base/prefixXXXXXX; throws when it cannot be made.
std::string make_folder(const std::string& base, const std::string& prefix);

std::string read_file(const std::string& path);
// The texts of a file in which each is followed by a NUL, as `printf '%s\0' "$@"` records the
// arguments a stand-in program got.
std::vector<std::string> read_nul_terminated(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Writes the file and makes it executable (0755), for scripts that stand in for programs.
void write_executable(const std::string& path, const std::string& bytes);

// The entries of a folder, by name.
std::vector<std::string> folder_entries(const std::string& path);

// Waits, polling, until the file exists; false after the timeout.
bool wait_for_file(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace kb_test
