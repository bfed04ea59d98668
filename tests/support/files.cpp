/*
 * Helpers that tests use to set up and inspect files and the process environment. ScratchFolder
 * makes a folder through make_folder and removes the whole tree when it is destroyed.
 * TmpdirOverride saves the earlier TMPDIR and puts it back, or unsets it, when it ends.
 * FileSizeLimit lowers the soft file-size limit with SIGXFSZ ignored and restores both afterwards.
 * The free functions read and write whole files in binary, list a folder's names sorted and poll
 * for a file through eventually.
 */
#include "support/files.h"

#include "support/waiting.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace kb_test {

namespace fs = std::filesystem;

std::string make_folder(const std::string& base, const std::string& prefix) {
  std::string pattern = base + "/" + prefix + "XXXXXX";
  // mkdtemp writes the six random characters over the X's in place, so pattern then holds the
  // created path, for example "/tmp/kb-test-XXXXXX" becoming a name such as "/tmp/kb-test-Ab3dE9".
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder under " + base);
  return pattern;
}

ScratchFolder::ScratchFolder(const std::string& base) : path_(make_folder(base, "kb-test-")) {}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps remove_all from throwing out of a destructor; a folder that is
  // already gone is simply left as it is.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

TmpdirOverride::TmpdirOverride(const std::string& value) {
  // A TMPDIR that was never set leaves old_ empty, so the destructor unsets the variable instead
  // of restoring it.
  if (const char* old = std::getenv("TMPDIR")) old_ = old;
  ::setenv("TMPDIR", value.c_str(), 1);
}

TmpdirOverride::~TmpdirOverride() {
  if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
  else ::unsetenv("TMPDIR");
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
  ::getrlimit(RLIMIT_FSIZE, &old_limit_);
  rlimit lowered = old_limit_;
  // Only the soft limit is lowered; the hard limit is kept, which lets the destructor raise the
  // soft limit back.
  lowered.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_limit_);
  // The handler goes back only after the old limit is restored, so a write over the lowered limit
  // cannot raise the signal in between.
  std::signal(SIGXFSZ, old_handler_);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> read_nul_terminated(const std::string& path) {
  std::istringstream recorded(read_file(path));
  std::vector<std::string> texts;
  // Each NUL ends one text; a last text with no NUL after it is still returned, so "a\0b\0" gives
  // {"a", "b"} and an empty file gives none.
  for (std::string text; std::getline(recorded, text, '\0');) texts.push_back(text);
  return texts;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void write_executable(const std::string& path, const std::string& bytes) {
  write_file(path, bytes);
  fs::permissions(path, fs::perms(0755));
}

std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
  // directory_iterator gives no fixed order, so the names are sorted to make comparisons
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool wait_for_file(const std::string& path, std::chrono::milliseconds timeout) {
  // The file's existence is checked once per millisecond until the timeout passes.
  return eventually([&] { return fs::exists(path); }, timeout, std::chrono::milliseconds(1));
}

}  // namespace kb_test
