/*
 * Replaces libc's openat, fsync, fdatasync and the rename and link calls, so a test can make
 * chosen features fail and record whether each file was flushed before a name was given to it.
 * Constructing a FileSystemSeam switches on one process-wide state and resets its counters, and
 * destroying it switches the state off. While off, the replacements still make the real system
 * call but record nothing and refuse nothing. A flush records the file by device and inode. A
 * rename or link first looks up its source and logs the target name when that file was never
 * flushed. One mutex guards all of this because calls arrive from several threads.
 */
#include "support/file_system_seam.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace kb_test {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Calls come from the blocking pool's threads as well as the test's.
struct SeamState {
  std::mutex mutex;
  bool active = false;
  Refusals refused;
  int refusals = 0;
  std::set<FileId> flushed;
  int flushes = 0;
  std::vector<std::string> named_before_flush;
  int names_given = 0;
};

SeamState& state() {
  static SeamState seam;
  return seam;
}

// The member pointer chooses which refusal flag to test. Only refusals actually made are counted.
bool refuses(bool Refusals::*what) {
  auto& seam = state();
  std::lock_guard lock(seam.mutex);
  if (!seam.active || !(seam.refused.*what)) return false;
  ++seam.refusals;
  return true;
}

void note_flush(int fd) {
  struct stat status;
  // fstat runs before the lock is taken; if it fails, the flush is not recorded.
  if (::fstat(fd, &status) != 0) return;
  auto& seam = state();
  std::lock_guard lock(seam.mutex);
  if (!seam.active) return;
  ++seam.flushes;
  seam.flushed.insert({status.st_dev, status.st_ino});
}

// Called before the name is given, while what it names can still be looked up.
void note_naming(const char* call, int dir, const char* from, int follow, const char* to) {
  struct stat status;
  // The source is looked up without following a symlink unless the caller asked to follow one, so
  // the file checked is the one the call will name.
  const bool found = ::fstatat(dir, from, &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
  auto& seam = state();
  std::lock_guard lock(seam.mutex);
  // A source that cannot be found is neither counted nor logged.
  if (!seam.active || !found) return;
  ++seam.names_given;
  if (!seam.flushed.contains({status.st_dev, status.st_ino}))
    seam.named_before_flush.push_back(std::string(call) + ": " + to);
}

// Follows the libc convention of setting errno and returning -1.
int refused_with(int error) {
  errno = error;
  return -1;
}

}  // namespace

FileSystemSeam::FileSystemSeam(Refusals refused) {
  auto& seam = state();
  std::lock_guard lock(seam.mutex);
  seam.active = true;
  seam.refused = refused;
  seam.refusals = 0;
  seam.flushed.clear();
  seam.flushes = 0;
  seam.named_before_flush.clear();
  // Each seam starts from zero, so counts from an earlier seam never carry over.
  seam.names_given = 0;
}

FileSystemSeam::~FileSystemSeam() {
  auto& seam = state();
  std::lock_guard lock(seam.mutex);
  seam.active = false;
}

int FileSystemSeam::refusals() const {
  std::lock_guard lock(state().mutex);
  return state().refusals;
}

std::vector<std::string> FileSystemSeam::named_before_flush() const {
  std::lock_guard lock(state().mutex);
  return state().named_before_flush;
}

int FileSystemSeam::names_given() const {
  std::lock_guard lock(state().mutex);
  return state().names_given;
}

int FileSystemSeam::flushes() const {
  std::lock_guard lock(state().mutex);
  return state().flushes;
}

}  // namespace kb_test

using kb_test::note_flush;
using kb_test::note_naming;
using kb_test::Refusals;
using kb_test::refused_with;
using kb_test::refuses;

extern "C" {

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  // The mode is variadic and present only with O_CREAT or O_TMPFILE. O_TMPFILE is compared against
  // its whole mask because it spans more than one flag bit.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
  }
  // Refusing with EOPNOTSUPP looks to the caller like a file system without unnamed files.
  if ((flags & O_TMPFILE) == O_TMPFILE && refuses(&Refusals::unnamed_files)) return refused_with(EOPNOTSUPP);
  // The system call is made directly so the call does not re-enter this replacement.
  return static_cast<int>(::syscall(SYS_openat, dir, path, flags, mode));
}

int fdatasync(int fd) {
  // The flush is noted before it is made, so a later rename sees the file as flushed.
  note_flush(fd);
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

int fsync(int fd) {
  note_flush(fd);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) noexcept {
  // Only a rename that asks for no-replace is refused, with EINVAL; plain renames pass.
  if ((flags & RENAME_NOREPLACE) != 0 && refuses(&Refusals::no_replace_rename)) return refused_with(EINVAL);
  note_naming("renameat2", from_dir, from, 0, to);
  return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
  note_naming("renameat", from_dir, from, 0, to);
  // renameat and rename both go through renameat2 with no flags, so a refused no-replace never
  // affects them.
  return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, 0));
}

int rename(const char* from, const char* to) noexcept {
  note_naming("rename", AT_FDCWD, from, 0, to);
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) noexcept {
  // Every hard link is refused when asked, whatever its flags, with EPERM.
  if (refuses(&Refusals::hard_links)) return refused_with(EPERM);
  // The source is followed only with AT_SYMLINK_FOLLOW, matching how the link itself resolves it.
  note_naming("linkat", from_dir, from, flags & AT_SYMLINK_FOLLOW, to);
  return static_cast<int>(::syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}

int link(const char* from, const char* to) noexcept {
  if (refuses(&Refusals::hard_links)) return refused_with(EPERM);
  // link passes 0 for follow, matching the flags of 0 given to the linkat system call below.
  note_naming("link", AT_FDCWD, from, 0, to);
  return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

}  // extern "C"
