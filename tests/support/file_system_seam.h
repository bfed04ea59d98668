#pragma once

#include <string>
#include <vector>

namespace kb_test {

// What the file system refuses, as some refuse it: unnamed files (O_TMPFILE), a rename that never
// replaces (EINVAL), hard links (EPERM).
struct Refusals {
  bool unnamed_files = false;
  bool no_replace_rename = false;
  bool hard_links = false;
};

// The system calls of this test program that make, name and flush files, taken by the seam for
// the handle's life: it refuses what it is told to refuse, counts the refusals, and notes every
// file given a name (by a rename or a link) that had not been flushed before. Programs that link
// the seam in get its calls instead of the C library's; without a handle they go to the system.
class FileSystemSeam {
 public:
  explicit FileSystemSeam(Refusals refused = {});
  ~FileSystemSeam();
  FileSystemSeam(const FileSystemSeam&) = delete;
  FileSystemSeam& operator=(const FileSystemSeam&) = delete;

  int refusals() const;
  // The names given to files before any flush of theirs, each as "call: name".
  std::vector<std::string> named_before_flush() const;
  // How many names were given, by any of the calls.
  int names_given() const;
  // How many flushes were asked for.
  int flushes() const;
};

}  // namespace kb_test
