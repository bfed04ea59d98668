/*
 * Exercises TempFolder::create, which makes a new folder named .tmp plus six letters or digits
 * under TMPDIR and deletes it with its contents when the object goes. The tests cover unique
 * names, permission bits, relative and empty TMPDIR, and the error text, along with quoted_path,
 * which escapes paths for that text.
 */
#include "platform/temp_folder.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::files::quoted_path;
using platform::files::TempFolder;

// Points TMPDIR at a private folder for one test and puts the environment back afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  kb_test::ScratchFolder scratch_;
  const std::string root_{scratch_.path()};
  // Declared after root_ because members are built in declaration order, so the override gets an
  // initialized path.
  kb_test::TmpdirOverride tmpdir_{root_};
};

TEST_F(TempFolderTest, CreatesANewNamedFolderAndRemovesItWithItsContents) {
  std::string path;
  {
    auto folder = TempFolder::create();
    ASSERT_TRUE(folder) << folder.error();
    path = folder->path();
    EXPECT_TRUE(std::regex_match(path, std::regex(root_ + "/\\.tmp[A-Za-z0-9]{6}"))) << path;
    EXPECT_TRUE(fs::is_directory(path));
    fs::create_directories(path + "/inner");
    std::ofstream(path + "/inner/file") << "bytes";
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TempFolderTest, GivesEachFolderItsOwnName) {
  std::set<std::string> paths;
  // Keeping all 200 alive means no name can be freed and reused, so a set of 200 shows every name
  // was distinct at once.
  std::vector<TempFolder> folders;
  for (int i = 0; i < 200; ++i) {
    folders.push_back(*TempFolder::create());
    paths.insert(folders.back().path());
  }
  EXPECT_EQ(paths.size(), 200u);
}

TEST_F(TempFolderTest, ModeIs0777NarrowedByTheUmask) {
  // The umask is put back right after create so later tests are unaffected; 0777 narrowed by 027
  // leaves 0750.
  const mode_t old_mask = ::umask(027);
  auto folder = TempFolder::create();
  ::umask(old_mask);
  ASSERT_TRUE(folder);
  struct stat status;
  ASSERT_EQ(::stat(folder->path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0750u);
}

TEST_F(TempFolderTest, ARelativeBaseIsTakenFromTheCurrentDirectory) {
  const fs::path old_current = fs::current_path();
  fs::current_path(root_);
  ::setenv("TMPDIR", "sub", 1);
  fs::create_directory(root_ + "/sub");
  auto in_sub = TempFolder::create();
  ::setenv("TMPDIR", "", 1);
  auto in_current = TempFolder::create();
  fs::current_path(old_current);
  ASSERT_TRUE(in_sub) << in_sub.error();
  ASSERT_TRUE(in_current) << in_current.error();
  EXPECT_EQ(fs::path(in_sub->path()).parent_path(), fs::path(root_ + "/sub"));
  EXPECT_EQ(fs::path(in_current->path()).parent_path(), fs::path(root_));
}

TEST_F(TempFolderTest, AFailureNamesTheSystemErrorAndTheQuotedPath) {
  ::setenv("TMPDIR", (root_ + "/missing \"dir\"").c_str(), 1);
  auto folder = TempFolder::create();
  ASSERT_FALSE(folder);
  // The message is the system error text and number, then the attempted path in quotes with its
  // inner quotes escaped, ending in the six random characters.
  const std::string expected_start =
      "No such file or directory (os error 2) at path \"" + root_ + "/missing \\\"dir\\\"/.tmp";
  EXPECT_TRUE(folder.error().starts_with(expected_start)) << folder.error();
  EXPECT_TRUE(std::regex_search(folder.error(), std::regex("/\\.tmp[A-Za-z0-9]{6}\"$"))) << folder.error();
}

TEST(QuotedPath, EscapesQuotesBackslashesControlsAndBrokenBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/plain", "\"/tmp/plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"t\tn\nr\r", "\"t\\tn\\nr\\r\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"esc\x1b del\x7f", "\"esc\\u{1b} del\\u{7f}\""},
      {"Папка · ok", "\"Папка · ok\""},
      {"bad\xff\xfe", "\"bad\\xFF\\xFE\""},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(quoted_path(path), quoted);
}

}  // namespace
