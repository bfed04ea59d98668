#pragma once

#include "fake_tool.h"
#include "ytdlp/cancellation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kb_test {

// Downloads against the fake tool, one tool for the suite. Each test downloads into a fresh
// output folder, with a private temporary directory that must be empty again once it is over.
class DownloadFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tool_ = new FakeTool; }
  static void TearDownTestSuite() { delete tool_; }

  void TearDown() override { EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{}); }

  static inline FakeTool* tool_ = nullptr;
  ScratchFolder temp_;
  TmpdirOverride tmpdir_{temp_.path()};
  ScratchFolder output_;
  RecordingSink sink_;
  kestrel_bay::ytdlp::ActiveDownload active_;
};

}  // namespace kb_test
