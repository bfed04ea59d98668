#include "platform/async_runtime.h"
#include "platform/child_process.h"
#include "platform/collect_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::async::block_on;
using platform::process::Command;

// This process's variables, set for one test and removed after it.
class OwnVariables : public testing::Test {
 protected:
  OwnVariables() {
    ::setenv("KB_OWN_KEPT", "ours", 1);
    ::setenv("KB_OWN_REPLACED", "ours", 1);
  }
  ~OwnVariables() override {
    ::unsetenv("KB_OWN_KEPT");
    ::unsetenv("KB_OWN_REPLACED");
  }
};

// The child's entries of our names, sorted, as env lists them: a shell would merge repeated names.
std::vector<std::string> seen_by_child(Command command) {
  auto output = block_on(platform::process::collect_output(std::move(command)));
  EXPECT_TRUE(output) << output.error();
  std::vector<std::string> ours;
  std::istringstream lines(output ? output->stdout_bytes : "");
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("KB_OWN_")) ours.push_back(line);
  std::ranges::sort(ours);
  return ours;
}

using Entries = std::vector<std::string>;

TEST_F(OwnVariables, AChildInheritsThemButForThoseTheCommandSets) {
  EXPECT_EQ(seen_by_child(Command("/usr/bin/env")), (Entries{"KB_OWN_KEPT=ours", "KB_OWN_REPLACED=ours"}));
  // A name set twice has the later value, and the child has each name once.
  EXPECT_EQ(seen_by_child(Command("/usr/bin/env")
                              .env("KB_OWN_REPLACED", "first")
                              .env("KB_OWN_ADDED", "added")
                              .env("KB_OWN_REPLACED", "theirs")),
            (Entries{"KB_OWN_ADDED=added", "KB_OWN_KEPT=ours", "KB_OWN_REPLACED=theirs"}));
}

}  // namespace
