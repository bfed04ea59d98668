// Start-up: the version, the folder, and the links the program was opened with.

#include "page_window.h"

namespace page_test {
namespace {

TEST_F(PageTest, StartsIdleWithTheVersionAndTheDownloadsFolderWhichItDoesNotStore) {
  EXPECT_EQ(text("version"), version);
  wait_until("document.getElementById('folder').textContent !== ''");
  EXPECT_EQ(text("folder"), desktop_->downloads());
  EXPECT_EQ(evaluate("localStorage.getItem('outputDir')"), "null");
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace page_test
