/*
 * Checks that create_folder_with_parents builds every missing level of a path, succeeds again on a
 * folder that already exists, and fails with the system's error code when a plain file occupies
 * the path or a parent.
 */
#include "platform/folders.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::files::create_folder_with_parents;

class FoldersTest : public ::testing::Test {
 protected:
  kb_test::ScratchFolder scratch_;
  const std::string root_{scratch_.path()};
};

TEST_F(FoldersTest, CreatesMissingParentsAndAcceptsAnExistingFolder) {
  const std::string deep = root_ + "/a/b/c/";
  EXPECT_TRUE(create_folder_with_parents(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(create_folder_with_parents(deep));
  EXPECT_TRUE(create_folder_with_parents(root_));
}

TEST_F(FoldersTest, FailsWithTheSystemErrorWhereAFileStands) {
  std::ofstream(root_ + "/file") << "x";
  auto at_file = create_folder_with_parents(root_ + "/file");
  ASSERT_FALSE(at_file);
  EXPECT_EQ(at_file.error(), std::errc::file_exists);
  // Below the file the error is not_a_directory instead, since the file now blocks a parent rather
  // than the target itself.
  auto below_file = create_folder_with_parents(root_ + "/file/sub/deeper");
  ASSERT_FALSE(below_file);
  EXPECT_EQ(below_file.error(), std::errc::not_a_directory);
}

}  // namespace
