#include "platform/no_replace.h"

#include "support/file_system_seam.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <stop_token>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using kb_test::folder_entries;
using kb_test::read_file;
using kb_test::Refusals;
using kb_test::write_file;
using platform::files::copy_into;
using platform::files::link_into;
using platform::files::open_folder;
using platform::files::OpenFolder;

class NoReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(root_ + "/source.mp4", "media bytes");
    source_.reset(::open((root_ + "/source.mp4").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(source_.get(), 0);
  }

  kb_test::ScratchFolder scratch_;
  const std::string root_{scratch_.path()};
  const OpenFolder folder_ = *open_folder(root_);
  platform::posix::UniqueFd source_;
};

// Each case runs on what each kind of file system offers: everything; no files without a name;
// neither those nor a rename that never replaces; nothing but plain files; files without a name
// that cannot be linked.
struct Way {
  const char* name;
  Refusals refused;

  friend void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }
};

class FileSystemWays : public NoReplaceTest, public testing::WithParamInterface<Way> {
 protected:
  kb_test::FileSystemSeam seam_{GetParam().refused};
  // Whether the copy waits under a hidden name rather than without one.
  bool hidden() const { return GetParam().refused.unnamed_files; }
};

INSTANTIATE_TEST_SUITE_P(
    , FileSystemWays,
    testing::Values(Way{"Everything", {}}, Way{"NoUnnamedFiles", {.unnamed_files = true}},
                    Way{"NoNoReplaceRename", {.unnamed_files = true, .no_replace_rename = true}},
                    Way{"PlainFilesOnly", {.unnamed_files = true, .no_replace_rename = true, .hard_links = true}},
                    Way{"UnnamedFilesWithoutLinks", {.no_replace_rename = true, .hard_links = true}}),
    [](const testing::TestParamInfo<Way>& way) { return way.param.name; });

// Until it is put in place, the copy has no name, or a hidden one; then it stands under its name
// alone, with its bytes and permission bits, flushed before it got that name.
TEST_P(FileSystemWays, ACopyHasNoNameUntilPutInPlaceAndIsFlushedBeforeIt) {
  fs::permissions(root_ + "/source.mp4", fs::perms(0640));
  auto copy = copy_into(source_.get(), folder_);
  ASSERT_TRUE(copy) << copy.error().message();
  auto entries = folder_entries(root_);
  if (hidden()) {
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].starts_with(".tmp")) << entries[0];
  } else {
    EXPECT_EQ(entries, std::vector<std::string>{"source.mp4"});
  }
  ASSERT_TRUE(copy->put_in_place("target.mp4"));
  EXPECT_EQ(read_file(root_ + "/target.mp4"), "media bytes");
  EXPECT_EQ(fs::status(root_ + "/target.mp4").permissions(), fs::perms(0640));
  EXPECT_EQ(folder_entries(root_), (std::vector<std::string>{"source.mp4", "target.mp4"}));
  EXPECT_GT(seam_.names_given(), 0);
  EXPECT_EQ(seam_.named_before_flush(), std::vector<std::string>{});
  if (GetParam().refused.unnamed_files || GetParam().refused.hard_links) {
    EXPECT_GT(seam_.refusals(), 0);
  }
}

TEST_P(FileSystemWays, ALinkGivesTheFileItselfItsNameOnceFlushed) {
  const auto linked = link_into(source_.get(), folder_, "target.mp4");
  if (GetParam().refused.hard_links) {
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), std::errc::operation_not_permitted) << "the caller copies instead";
    return;
  }
  ASSERT_TRUE(linked) << linked.error().message();
  EXPECT_TRUE(fs::equivalent(root_ + "/target.mp4", root_ + "/source.mp4"));
  EXPECT_EQ(seam_.named_before_flush(), std::vector<std::string>{});
}

// What stands at the target stays untouched, a dangling link included (a plain rename would
// replace the link, a plain copy would write through it); a copy that found no place goes.
TEST_P(FileSystemWays, NeitherALinkNorACopyReplacesWhatStandsAtTheTarget) {
  write_file(root_ + "/taken.mp4", "older file");
  fs::create_symlink(root_ + "/nowhere", root_ + "/dangling.mp4");
  for (const std::string target : {"taken.mp4", "dangling.mp4"}) {
    const auto linked = link_into(source_.get(), folder_, target);
    ASSERT_FALSE(linked) << target;
    if (!GetParam().refused.hard_links) {
      EXPECT_EQ(linked.error(), std::errc::file_exists) << target;
    }
    auto copy = copy_into(source_.get(), folder_);
    ASSERT_TRUE(copy) << target;
    const auto placed = copy->put_in_place(target);
    ASSERT_FALSE(placed) << target;
    EXPECT_EQ(placed.error(), std::errc::file_exists) << target;
  }
  EXPECT_EQ(read_file(root_ + "/taken.mp4"), "older file");
  EXPECT_TRUE(fs::is_symlink(root_ + "/dangling.mp4"));
  EXPECT_FALSE(fs::exists(root_ + "/nowhere"));
  EXPECT_EQ(read_file(root_ + "/source.mp4"), "media bytes");
  EXPECT_EQ(folder_entries(root_), (std::vector<std::string>{"dangling.mp4", "source.mp4", "taken.mp4"}));
}

TEST_P(FileSystemWays, ACopyThatFailsPartWayLeavesNothing) {
  write_file(root_ + "/source.mp4", std::string(64 * 1024, 'x'));
  auto copy = [&] {
    kb_test::FileSizeLimit small(8 * 1024);
    return copy_into(source_.get(), folder_);
  }();
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error(), std::errc::file_too_large);
  EXPECT_EQ(folder_entries(root_), std::vector<std::string>{"source.mp4"});
}

TEST_P(FileSystemWays, ACopyAskedToStopEndsAndLeavesNothing) {
  write_file(root_ + "/source.mp4", std::string(1024 * 1024, 'x'));
  std::stop_source stop;
  stop.request_stop();
  auto copy = copy_into(source_.get(), folder_, stop.get_token());
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error(), std::errc::operation_canceled);
  EXPECT_EQ(folder_entries(root_), std::vector<std::string>{"source.mp4"});
}

// The file is not flushed for a link that cannot be made: flushing a big file to a slow disk
// would only delay its copy.
TEST_F(NoReplaceTest, ALinkFromAnotherVolumeFailsUnflushedSoTheCallerCanCopy) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  kb_test::ScratchFolder shm("/dev/shm");
  kb_test::FileSystemSeam seam;
  const auto linked = link_into(source_.get(), *open_folder(shm.path()), "target.mp4");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), std::errc::cross_device_link);
  EXPECT_EQ(seam.flushes(), 0);
}

}  // namespace
