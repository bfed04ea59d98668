// The optional arguments of the shell's modules and plug-ins: absent and null are alike, any other
// value must be of the argument's kind. (The required ones are covered by the application's commands.)

#include "shell/command_args.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view command = "plugin:dialog|open";

std::string refusal(std::string_view reason) {
  return "invalid args `directory` for command `plugin:dialog|open`: " + std::string(reason);
}

TEST(OptionalCommandArg, TakesAbsentAndNullAsNothingAndRefusesOtherKinds) {
  struct Case {
    const char* payload;
    std::expected<std::optional<bool>, std::string> expected;
  };
  const Case cases[] = {
      {"{}", std::nullopt},
      {R"({"title":"x"})", std::nullopt},
      {"[true]", std::nullopt},
      {R"({"directory":null})", std::nullopt},
      {R"({"directory":true,"directory":false})", true},
      {R"({"title":1,"directory":false})", false},
      {R"({"directory":"yes"})", std::unexpected(refusal("invalid type: string \"yes\", expected a boolean"))},
      {R"({"directory":0})", std::unexpected(refusal("invalid type: integer `0`, expected a boolean"))},
      {R"({"title":"x",})", std::unexpected(refusal("trailing comma"))},
      // The payload is refused whole, also when the key came before the fault.
      {R"({"directory":true,"title":"x",})", std::unexpected(refusal("trailing comma"))},
      {R"({"directory":true} {})", std::unexpected(refusal("trailing characters"))},
      {R"({"directory":true,"title":"\ud800"})", std::unexpected(refusal("unexpected end of hex escape"))},
      {"[tru]", std::unexpected(refusal("expected ident"))},
  };
  for (const auto& c : cases) {
    const shell::Payload payload = shell::JsonPayload{c.payload};
    const shell::CommandArgs args(payload, command, {"directory", "title"});
    EXPECT_EQ(shell::optional_command_arg(args, "directory", shell::read_boolean), c.expected) << c.payload;
  }
}

TEST(OptionalCommandArg, RefusesABytesPayload) {
  const shell::Payload payload = shell::BytesPayload{{1}};
  const shell::CommandArgs args(payload, command, {"directory"});
  EXPECT_EQ(shell::optional_command_arg(args, "directory", shell::read_boolean),
            std::unexpected(refusal("command plugin:dialog|open expected a value for key directory but the IPC call "
                                    "used a bytes payload")));
}

}  // namespace
