#include "platform/async_runtime.h"
#include "platform/collect_output.h"

#include "script_folder.h"

#include <gtest/gtest.h>

namespace {

using platform::async::block_on;
using platform::process::collect_output;
using platform::process::Command;

using CollectOutputTest = ScriptFolder;

// Megabytes on standard error first, then on standard output, then on standard error again:
// a reader that took one stream at a time, or awaited the exit first, would stall the tool.
TEST_F(CollectOutputTest, ReadsLargeOutputOnBothPipesAtOnce) {
  const auto program = script("tool",
                              "head -c 5000000 /dev/zero | tr '\\0' e >&2\n"
                              "head -c 7000000 /dev/zero | tr '\\0' o\n"
                              "printf 'tail' >&2\n"
                              "exit 3");
  auto output = block_on(collect_output(Command(program)));
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->status.code(), 3);
  EXPECT_EQ(output->stdout_bytes, std::string(7000000, 'o'));
  EXPECT_EQ(output->stderr_bytes, std::string(5000000, 'e') + "tail");
}

TEST_F(CollectOutputTest, PassesArgumentsByteForByteWithoutAShell) {
  const auto program = script("tool", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done");
  auto command = Command(program);
  command.arg("two words").arg("$HOME").arg("'quoted'").arg("").arg("\xD0\x96\xFF");
  auto output = block_on(collect_output(std::move(command)));
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_TRUE(output->status.success());
  EXPECT_EQ(output->stdout_bytes, "two words\n$HOME\n'quoted'\n\n\xD0\x96\xFF\n");
  EXPECT_EQ(output->stderr_bytes, "");
}

TEST_F(CollectOutputTest, AMissingProgramGivesTheSystemErrorText) {
  auto output = block_on(collect_output(Command((folder_ / "missing").string())));
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error(), "No such file or directory (os error 2)");
}

}  // namespace
