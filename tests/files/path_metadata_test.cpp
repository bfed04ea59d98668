/*
 * Table-checks how file_name_parts splits a path's last component into stem and optional
 * extension, and how join_path puts two parts together.
 */
#include "platform/path_metadata.h"

#include <gtest/gtest.h>

namespace {

using platform::files::file_name_parts;

TEST(FileNameParts, SplitsTheLastComponentAtItsLastDot) {
  struct Case {
    const char* path;
    const char* stem;
    std::optional<std::string> extension;
  };
  // A leading dot alone never starts an extension, a trailing dot gives an empty extension rather
  // than none, and a trailing slash or final dot is skipped before splitting.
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

TEST(JoinPath, PutsOneSlashBetween) {
  EXPECT_EQ(platform::files::join_path("/a", "b"), "/a/b");
  // A trailing slash already on the first part is not doubled.
  EXPECT_EQ(platform::files::join_path("/a/", "b"), "/a/b");
}

}  // namespace
