#pragma once

#include "support/files.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

// A temporary folder for the fake tools of one test, removed with it.
class ScriptFolder : public ::testing::Test {
 protected:
  // An executable /bin/sh script with the given body; gives its path.
  std::string script(const std::string& name, const std::string& body) {
    const auto path = (folder_ / name).string();
    kb_test::write_executable(path, "#!/bin/sh\n" + body + "\n");
    return path;
  }

  kb_test::ScratchFolder scratch_{std::filesystem::temp_directory_path()};
  std::filesystem::path folder_ = scratch_.path();
};

// Polls until the condition holds or a generous time has passed.
template <class Condition>
bool eventually(Condition condition) {
  return kb_test::eventually(condition, std::chrono::seconds(10), std::chrono::milliseconds(10));
}
