#include "platform/no_replace.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stop_token>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The system's no-replace rename, refused on request as a file system without it refuses it, so
// that the link-and-unlink way is taken on any machine; otherwise the call goes to the system.
// Defined in the test program, it takes the place of the C library's for the code linked in.
namespace {
bool refuse_renameat2 = false;
int renameat2_refusals = 0;
}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) noexcept {
  if (refuse_renameat2) {
    ++renameat2_refusals;
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

namespace {

namespace fs = std::filesystem;
using kb_test::folder_entries;
using kb_test::read_file;
using kb_test::write_file;
using platform::files::copy_hidden;
using platform::files::rename_no_replace;

class NoReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { write_file(source_(), "media bytes"); }
  std::string source_() const { return root_ + "/source.mp4"; }
  kb_test::ScratchFolder scratch_;
  const std::string root_{scratch_.path()};
};

// Each case of a rename runs both ways: with the system's no-replace rename, and with the link
// and unlink taken where it is refused.
class RenameWays : public NoReplaceTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    NoReplaceTest::SetUp();
    refuse_renameat2 = GetParam();
    renameat2_refusals = 0;
  }
  void TearDown() override {
    if (GetParam() && !IsSkipped()) {
      EXPECT_GT(renameat2_refusals, 0) << "the link and unlink were taken";
    }
    refuse_renameat2 = false;
  }
};

INSTANTIATE_TEST_SUITE_P(, RenameWays, testing::Bool(), [](const testing::TestParamInfo<bool>& way) {
  return way.param ? "LinkAndUnlink" : "Renameat2";
});

TEST_P(RenameWays, RenameMovesTheFile) {
  ASSERT_TRUE(rename_no_replace(source_(), root_ + "/target.mp4"));
  EXPECT_FALSE(fs::exists(source_()));
  EXPECT_EQ(read_file(root_ + "/target.mp4"), "media bytes");
}

// The copy stands under a hidden name beside the target until it is whole and put in place.
TEST_P(RenameWays, ACopyIsHiddenUntilPutInPlaceWithItsBytesAndPermissions) {
  fs::permissions(source_(), fs::perms(0640));
  auto copy = copy_hidden(source_(), root_);
  ASSERT_TRUE(copy) << copy.error().message();
  const std::string hidden = fs::path(copy->path()).filename();
  EXPECT_TRUE(hidden.starts_with('.')) << hidden;
  EXPECT_EQ(folder_entries(root_), (std::vector<std::string>{hidden, "source.mp4"}));
  ASSERT_TRUE(copy->put_in_place(root_ + "/target.mp4"));
  EXPECT_EQ(read_file(root_ + "/target.mp4"), "media bytes");
  EXPECT_EQ(fs::status(root_ + "/target.mp4").permissions(), fs::perms(0640));
  EXPECT_EQ(read_file(source_()), "media bytes");
  EXPECT_EQ(folder_entries(root_), (std::vector<std::string>{"source.mp4", "target.mp4"}));
}

// What stands at the target stays untouched, a dangling link included (a plain rename would
// replace the link, a plain copy would write through it); a copy that found no place goes.
TEST_P(RenameWays, NeitherMoveReplacesWhatStandsAtTheTarget) {
  write_file(root_ + "/taken.mp4", "older file");
  fs::create_symlink(root_ + "/nowhere", root_ + "/dangling.mp4");
  for (const auto* target : {"/taken.mp4", "/dangling.mp4"}) {
    auto renamed = rename_no_replace(source_(), root_ + target);
    ASSERT_FALSE(renamed) << target;
    EXPECT_EQ(renamed.error(), std::errc::file_exists);
    auto copy = copy_hidden(source_(), root_);
    ASSERT_TRUE(copy) << target;
    auto placed = copy->put_in_place(root_ + target);
    ASSERT_FALSE(placed) << target;
    EXPECT_EQ(placed.error(), std::errc::file_exists);
  }
  EXPECT_EQ(read_file(root_ + "/taken.mp4"), "older file");
  EXPECT_TRUE(fs::is_symlink(root_ + "/dangling.mp4"));
  EXPECT_FALSE(fs::exists(root_ + "/nowhere"));
  EXPECT_EQ(read_file(source_()), "media bytes");
  EXPECT_EQ(folder_entries(root_), (std::vector<std::string>{"dangling.mp4", "source.mp4", "taken.mp4"}));
}

TEST_P(RenameWays, RenameAcrossVolumesFailsSoTheCallerCanCopy) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  auto renamed = rename_no_replace(source_(), kb_test::ScratchFolder("/dev/shm").path() + "/target.mp4");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(), std::errc::cross_device_link);
}

TEST_F(NoReplaceTest, ACopyThatFailsPartWayLeavesNothing) {
  write_file(source_(), std::string(64 * 1024, 'x'));
  auto copy = [&] {
    kb_test::FileSizeLimit small(8 * 1024);
    return copy_hidden(source_(), root_);
  }();
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error(), std::errc::file_too_large);
  EXPECT_EQ(folder_entries(root_), std::vector<std::string>{"source.mp4"});
}

TEST_F(NoReplaceTest, ACopyAskedToStopEndsAndLeavesNothing) {
  write_file(source_(), std::string(1024 * 1024, 'x'));
  std::stop_source stop;
  stop.request_stop();
  auto copy = copy_hidden(source_(), root_, stop.get_token());
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error(), std::errc::operation_canceled);
  EXPECT_EQ(folder_entries(root_), std::vector<std::string>{"source.mp4"});
}

// Only a regular file's own bytes are copied: never a link's target, and nothing waits for a
// writer that a FIFO in the file's place would need.
TEST_F(NoReplaceTest, CopiesNeitherThroughALinkNorFromWhatIsNotAFile) {
  fs::create_symlink(source_(), root_ + "/link.mp4");
  ASSERT_EQ(::mkfifo((root_ + "/fifo.mp4").c_str(), 0600), 0);
  fs::create_directory(root_ + "/folder.mp4");
  const std::pair<const char*, std::errc> cases[] = {
      {"/link.mp4", std::errc::too_many_symbolic_link_levels},
      {"/fifo.mp4", std::errc::invalid_argument},
      {"/folder.mp4", std::errc::invalid_argument},
  };
  kb_test::ScratchFolder into;
  for (const auto& [from, error] : cases) {
    auto copy = copy_hidden(root_ + from, into.path());
    ASSERT_FALSE(copy) << from;
    EXPECT_EQ(copy.error(), error) << from;
  }
  EXPECT_EQ(folder_entries(into.path()), std::vector<std::string>{});
}

}  // namespace
