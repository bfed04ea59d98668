#include "platform/path_metadata.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using platform::files::file_name_parts;

TEST(FileNameParts, SplitsTheLastComponentAtItsLastDot) {
  struct Case {
    const char* path;
    const char* stem;
    std::optional<std::string> extension;
  };
  const Case cases[] = {
      {"/tmp/.tmpA/clip [abc].mp4", "clip [abc]", "mp4"},
      {"archive.tar.gz", "archive.tar", "gz"},
      {"/d/noext", "noext", std::nullopt},
      {"/d/.hidden", ".hidden", std::nullopt},
      {"/d/.hidden.mkv", ".hidden", "mkv"},
      {"/d/ends.", "ends", ""},
      {"/d/folder/", "folder", std::nullopt},
      {"/d/name/.", "name", std::nullopt},
      {"/d/..", "", std::nullopt},
      {"", "", std::nullopt},
      {"/", "", std::nullopt},
      {"/d/with space.webm", "with space", "webm"},
  };
  for (const auto& c : cases) {
    const auto parts = file_name_parts(c.path);
    EXPECT_EQ(parts.stem, c.stem) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

// The folder is reached through a link, as a temporary directory often is; the file's path is
// judged by where it leads, whatever the way it is written.
TEST(RegularFileWithin, TakesOnlyARegularFileOfTheFolderItself) {
  namespace fs = std::filesystem;
  kb_test::ScratchFolder scratch;
  const std::string real = scratch.path() + "/.tmpAbc1";
  fs::create_directories(real + "/sub");
  fs::create_directories(real + "x");
  fs::create_directory_symlink(scratch.path(), scratch.path() + "/via");
  const std::string folder = scratch.path() + "/via/.tmpAbc1";
  for (const auto* file : {"/.tmpAbc1/clip.mp4", "/.tmpAbc1/sub/clip.mp4", "/.tmpAbc1x/f", "/outside.mp4"})
    kb_test::write_file(scratch.path() + file, "media");
  fs::create_symlink(scratch.path() + "/outside.mp4", real + "/link.mp4");
  fs::create_directory_symlink(scratch.path(), real + "/out");
  ASSERT_EQ(::mkfifo((real + "/fifo.mp4").c_str(), 0600), 0);

  struct Case {
    std::string path;
    bool within;
  };
  const Case cases[] = {
      {folder + "/clip.mp4", true},
      {real + "/clip.mp4", true},
      {folder + "/./clip.mp4", true},
      {folder + "/sub/clip.mp4", true},
      {folder + "/sub/../clip.mp4", true},
      {folder + "//clip.mp4", true},
      {folder + "/sub/../../outside.mp4", false},
      {folder + "/out/outside.mp4", false},
      {folder + "/link.mp4", false},
      {folder + "/fifo.mp4", false},
      {folder + "/sub", false},
      {folder, false},
      {folder + "/", false},
      {folder + "/.", false},
      {folder + "/sub/..", false},
      {folder + "/clip.mp4/", false},
      {folder + "x/f", false},
      {scratch.path() + "/.tmpAbc1x/f", false},
      {folder + "/missing.mp4", false},
      {folder + "/clip.mp4" + std::string(1, '\0') + "tail", false},
      {"clip.mp4", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::files::regular_file_within(folder, c.path), c.within) << c.path;

  // A relative path would be judged against the working folder: never taken, even from inside.
  const auto old_dir = fs::current_path();
  fs::current_path(real);
  EXPECT_FALSE(platform::files::regular_file_within(folder, "clip.mp4"));
  EXPECT_FALSE(platform::files::regular_file_within(folder, "./clip.mp4"));
  fs::current_path(old_dir);
}

TEST(JoinPath, PutsOneSlashBetween) {
  EXPECT_EQ(platform::files::join_path("/a", "b"), "/a/b");
  EXPECT_EQ(platform::files::join_path("/a/", "b"), "/a/b");
}

}  // namespace
