/*
 * Checks that tools_dir gives the folder of the running executable, worked out once, and that
 * ytdlp_command builds its program and arguments from that folder. A fake yt-dlp script shows that
 * each path arrives as one argument. The helper program KB_PRINT_TOOLS_DIR, started through a
 * symbolic link in a temporary folder or by a relative path, shows how the folder is found in
 * those cases. run blocks on collect_output and gives the child's standard output.
 */
#include "ytdlp/tool_command.h"

#include "platform/async_runtime.h"
#include "platform/collect_output.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrel_bay::ytdlp::tools_dir;
using kestrel_bay::ytdlp::ytdlp_command;
using platform::async::block_on;
using platform::process::collect_output;
using platform::process::Command;

// KB_TOOLS_FOLDER is a macro that the build defines.
const std::string tools_folder = KB_TOOLS_FOLDER;

std::string run(Command command) {
  auto output = block_on(collect_output(std::move(command)));
  EXPECT_TRUE(output.has_value()) << output.error();
  // When the start itself fails, the failure is recorded and an empty output is returned, so the
  // test goes on to its comparisons.
  if (!output) return {};
  EXPECT_TRUE(output->status.success()) << output->stderr_bytes;
  return output->stdout_bytes;
}

TEST(ToolsDir, IsTheFolderOfTheRunningExecutable) {
  EXPECT_EQ(tools_dir(), tools_folder);
  // The same address on both calls shows that one stored string is returned.
  EXPECT_EQ(&tools_dir(), &tools_dir()) << "worked out once";
}

TEST(YtdlpCommand, NamesTheToolsInTheFolderByteForByte) {
  const auto command = ytdlp_command();
  EXPECT_EQ(command.program(), tools_folder + "/yt-dlp");
  const std::vector<std::string> expected = {
      "--ignore-config",   "--no-playlist", "--js-runtimes", "deno:" + tools_folder + "/deno",
      "--ffmpeg-location", tools_folder,
  };
  EXPECT_EQ(command.args(), expected);
}

// A fake yt-dlp beside this executable prints what it was started with, one item a line.
TEST(YtdlpCommand, ReachesTheToolWithEachPathAsOneArgument) {
  const auto fake = tools_folder + "/yt-dlp";
  // The script prints $0 and then every argument on its own line, so a path split into several
  // arguments would show up as extra lines.
  kb_test::write_executable(fake, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\n");

  auto command = ytdlp_command();
  command.arg("--dump-single-json");
  EXPECT_EQ(run(std::move(command)), fake + "\n--ignore-config\n--no-playlist\n--js-runtimes\ndeno:" + tools_folder +
                                         "/deno\n--ffmpeg-location\n" + tools_folder + "\n--dump-single-json\n");
  // The fake is removed so that it does not stay in the tools folder as yt-dlp.
  fs::remove(fake);
}

class ToolsDirStartedElsewhere : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space in the name checks paths that hold spaces; mkdtemp needs the six trailing X's.
    std::string pattern = (fs::temp_directory_path() / "kb-tools XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(ToolsDirStartedElsewhere, ThroughASymbolicLinkIsTheFolderOfTheLink) {
  const auto link = folder_ / "Кестрел";
  // The link has a non-ASCII name, and the expected answer is the link's own folder, not the
  // folder of the target.
  fs::create_symlink(KB_PRINT_TOOLS_DIR, link);
  EXPECT_EQ(run(Command(link.string())), folder_.string());
}

TEST_F(ToolsDirStartedElsewhere, ByARelativePathIsMadeAbsolute) {
  // The path is relative to the current directory, so running it depends on that directory.
  const auto relative = fs::relative(KB_PRINT_TOOLS_DIR, fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  const std::string printed = run(Command(relative.string()));
  ASSERT_TRUE(printed.starts_with('/')) << printed;
  // The paths are compared with equivalent, not as text, because the printed absolute path may be
  // spelled differently from tools_folder.
  EXPECT_TRUE(fs::equivalent(printed, tools_folder)) << printed;
}

}  // namespace
