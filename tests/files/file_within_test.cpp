#include "platform/file_within.h"

#include "platform/no_replace.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kb_test::folder_entries;
using kb_test::read_file;
using kb_test::write_file;
using platform::files::open_file_within;
using platform::files::open_folder;

std::string bytes_of(int fd) {
  std::string bytes(64, '\0');
  const ssize_t count = ::pread(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
  return bytes;
}

// The folder is opened through a link, as a temporary directory often is, and paths are written
// the way it was opened. Only a regular file of the folder's own is opened; no link is followed on
// the way, and ".." never leads out.
TEST(OpenFileWithin, OpensOnlyARegularFileOfTheFolderItself) {
  kb_test::ScratchFolder scratch;
  const std::string real = scratch.path() + "/.tmpAbc1";
  fs::create_directories(real + "/sub");
  fs::create_directories(real + "x");
  fs::create_directory_symlink(scratch.path(), scratch.path() + "/via");
  const std::string path = scratch.path() + "/via/.tmpAbc1";
  for (const auto* file : {"/.tmpAbc1/clip.mp4", "/.tmpAbc1/sub/clip.mp4", "/.tmpAbc1x/f", "/outside.mp4"})
    write_file(scratch.path() + file, file);
  fs::create_symlink(scratch.path() + "/outside.mp4", real + "/link.mp4");
  fs::create_directory_symlink(scratch.path(), real + "/out");
  fs::create_directory_symlink(real + "/sub", real + "/inner");
  ASSERT_EQ(::mkfifo((real + "/fifo.mp4").c_str(), 0600), 0);
  const auto folder = open_folder(path);
  ASSERT_TRUE(folder);

  struct Case {
    std::string path;
    const char* opened;  // none: refused
  };
  const Case cases[] = {
      {path + "/clip.mp4", "/.tmpAbc1/clip.mp4"},
      {path + "/./clip.mp4", "/.tmpAbc1/clip.mp4"},
      {path + "//clip.mp4", "/.tmpAbc1/clip.mp4"},
      {path + "/sub/clip.mp4", "/.tmpAbc1/sub/clip.mp4"},
      {path + "/sub/../clip.mp4", "/.tmpAbc1/clip.mp4"},
      {path + "/sub/../sub/clip.mp4", "/.tmpAbc1/sub/clip.mp4"},
      {scratch.path() + "/via/./.tmpAbc1/clip.mp4", "/.tmpAbc1/clip.mp4"},
      // The folder is known by the path it was opened by alone.
      {real + "/clip.mp4", nullptr},
      {path + "/../.tmpAbc1/clip.mp4", nullptr},
      {path + "/sub/../../outside.mp4", nullptr},
      {path + "/out/outside.mp4", nullptr},
      {path + "/out/.tmpAbc1/clip.mp4", nullptr},
      {path + "/inner/clip.mp4", nullptr},
      {path + "/link.mp4", nullptr},
      {path + "/fifo.mp4", nullptr},
      {path + "/sub", nullptr},
      {path, nullptr},
      {path + "/", nullptr},
      {path + "/.", nullptr},
      {path + "/sub/..", nullptr},
      {path + "/clip.mp4/", nullptr},
      {path + "/clip.mp4/.", nullptr},
      {path + "x/f", nullptr},
      {scratch.path() + "/.tmpAbc1x/f", nullptr},
      {path + "/missing.mp4", nullptr},
      {path + "/clip.mp4" + std::string(1, '\0') + "tail", nullptr},
      {"clip.mp4", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto opened = open_file_within(*folder, c.path);
    if (c.opened) {
      ASSERT_TRUE(opened) << c.path << ": " << opened.error().message();
      EXPECT_EQ(bytes_of(opened->get()), c.opened) << c.path;
    } else {
      EXPECT_FALSE(opened) << c.path;
    }
  }

  // A relative path would be judged against the working folder: never taken, even from inside.
  const auto old_dir = fs::current_path();
  fs::current_path(real);
  EXPECT_FALSE(open_file_within(*folder, "clip.mp4"));
  EXPECT_FALSE(open_file_within(*folder, "./clip.mp4"));
  fs::current_path(old_dir);
}

// Once open, the file is what is placed: a folder on its path swapped for a link to a user's
// folder afterwards, which a move by path would follow, leads nothing of the user's anywhere.
TEST(OpenFileWithin, AFolderSwappedForALinkAfterTheOpeningChangesNothing) {
  kb_test::ScratchFolder scratch;
  const std::string work = scratch.path() + "/work";
  const std::string user = scratch.path() + "/user";
  const std::string output = scratch.path() + "/output";
  for (const auto& folder : {work + "/sub", user + "/sub", output}) fs::create_directories(folder);
  write_file(work + "/sub/clip.mp4", "media");
  write_file(user + "/sub/clip.mp4", "a user's file");
  const auto folder = open_folder(work);
  const auto into = open_folder(output);
  ASSERT_TRUE(folder && into);

  const auto file = open_file_within(*folder, work + "/sub/clip.mp4");
  ASSERT_TRUE(file) << file.error().message();
  fs::rename(work + "/sub", work + "/away");
  fs::create_directory_symlink(user + "/sub", work + "/sub");

  ASSERT_TRUE(platform::files::link_into(file->get(), *into, "linked.mp4"));
  auto copy = platform::files::copy_into(file->get(), *into);
  ASSERT_TRUE(copy) << copy.error().message();
  ASSERT_TRUE(copy->put_in_place("copied.mp4"));
  EXPECT_EQ(read_file(output + "/linked.mp4"), "media");
  EXPECT_EQ(read_file(output + "/copied.mp4"), "media");
  EXPECT_EQ(read_file(user + "/sub/clip.mp4"), "a user's file");
  struct stat status;
  ASSERT_EQ(::stat((user + "/sub/clip.mp4").c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 1u);
  EXPECT_EQ(folder_entries(output), (std::vector<std::string>{"copied.mp4", "linked.mp4"}));
}

}  // namespace
