/*
 * Checks the state registry, which keeps one value per type, and parsing of the
 * "__CHANNEL__:<number>" channel reference form, including its error text.
 */
#include "shell/progress_channel.h"
#include "shell/state_registry.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kestrel_test {
// Guarded holds a mutex, so it can be neither copied nor moved; registering it shows manage builds
// the value where it is stored.
struct Guarded {
  std::mutex lock;
  int value = 7;
};
}  // namespace kestrel_test

namespace {

TEST(StateRegistry, KeepsOneValuePerTypeLookedUpByType) {
  shell::StateRegistry registry;
  auto& stored = registry.manage<kestrel_test::Guarded>();
  registry.manage<int>(42);
  // get returns the very object manage returned, not a copy.
  EXPECT_EQ(&registry.get<kestrel_test::Guarded>(), &stored);
  EXPECT_EQ(registry.get<int>(), 42);
  EXPECT_EQ(registry.try_get<double>(), nullptr);
  // A missing type gives null from try_get but throws from get.
  EXPECT_THROW(registry.get<double>(), std::logic_error);
}

TEST(StateRegistryDeathTest, SecondRegistrationOfATypeEndsStartUp) {
  shell::StateRegistry registry;
  registry.manage<kestrel_test::Guarded>();
  // A second manage of the same type ends the process with code 101 and a message naming the type.
  EXPECT_EXIT(registry.manage<kestrel_test::Guarded>(), testing::ExitedWithCode(101),
              "state of type kestrel_test::Guarded is already managed");
}

TEST(ChannelReference, ParsesTheShellsForm) {
  EXPECT_EQ(shell::parse_channel_reference("__CHANNEL__:0"), 0u);
  EXPECT_EQ(shell::parse_channel_reference("__CHANNEL__:42"), 42u);
  // 4294967295 is the largest 32-bit unsigned value; 4294967296, one more, is rejected below.
  EXPECT_EQ(shell::parse_channel_reference("__CHANNEL__:4294967295"), 4294967295u);
  for (const char* bad : {"", "42", "__CHANNEL__:", "__CHANNEL__:x", "__CHANNEL__:-1", "__CHANNEL__:+1",
                          "__CHANNEL__:4294967296", "__CHANNEL__:1 ", " __CHANNEL__:1", "__channel__:1"})
    EXPECT_FALSE(shell::parse_channel_reference(bad)) << bad;
  EXPECT_EQ(shell::parse_channel_reference("__CHANNEL__:x").error(),
            "invalid channel reference \"__CHANNEL__:x\", expected __CHANNEL__:<number>");
}

}  // namespace
