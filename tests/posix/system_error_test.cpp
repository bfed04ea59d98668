#include "platform/system_error.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemErrorText, IsTheDescriptionAndTheNumber) {
  EXPECT_EQ(platform::posix::system_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::posix::system_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
