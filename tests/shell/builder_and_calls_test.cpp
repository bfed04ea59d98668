// The builder's failures before any window exists, and the bookkeeping that answers each call once.

#include "test_context.h"

#include "shell/app.h"

#include "call_state.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// A plug-in that, on init, logs its own name followed by the product name from the application's
// context, then fails with the given text if that text is not empty. It takes no command.
class Recorder final : public shell::Plugin {
 public:
  Recorder(std::string name, std::vector<std::string>& log, std::string failure = "")
      : name_(std::move(name)), log_(log), failure_(std::move(failure)) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> init(const shell::AppHandle& app) override {
    // The product name comes from the test context, so "Shell Test" in a log entry shows that init
    // was given the context that was passed to build.
    log_.push_back(name_ + " " + app.context().config.identity.product_name);
    // An empty failure text means success, so the default argument makes a plug-in whose init
    // succeeds.
    if (!failure_.empty()) return std::unexpected(failure_);
    return {};
  }
  bool handle(std::string_view, shell::CommandCall) override { return false; }

 private:
  std::string name_;
  // Only a reference is kept, so the vector must outlive the Recorder; each test keeps its log on
  // its own stack until after build.
  std::vector<std::string>& log_;
  std::string failure_;
};

// The builder hands the random source a buffer to fill and wraps the source's error in its own
// message. The test checks that 16 bytes are requested and that no builder comes back.
TEST(AppBuilder, AFailingRandomSourceEndsStartUp) {
  std::size_t asked = 0;
  auto builder =
      shell::AppBuilder::with_defaults([&](std::span<std::uint8_t> buffer) -> std::expected<void, std::string> {
        asked = buffer.size();
        return std::unexpected("no entropy");
      });
  ASSERT_FALSE(builder);
  EXPECT_EQ(builder.error(), "failed to generate the invoke key: no entropy");
  EXPECT_EQ(asked, 16u);
}

// The log gets an entry for "first" and one for "broken", and none for "never". So plug-ins
// initialise in the order they were registered, and the first failure stops the rest.
TEST(AppBuilder, InitialisesPluginsInOrderAndStopsAtTheFirstFailure) {
  std::vector<std::string> log;
  auto builder = shell::AppBuilder::with_defaults();
  ASSERT_TRUE(builder);
  builder->plugin(std::make_unique<Recorder>("first", log))
      .plugin(std::make_unique<Recorder>("broken", log, "boom"))
      .plugin(std::make_unique<Recorder>("never", log));
  auto app = std::move(*builder).build(shell_test::test_context());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "plugin broken failed to initialise: boom");
  EXPECT_EQ(log, (std::vector<std::string>{"first Shell Test", "broken Shell Test"}));
}

// Both clashes are refused during build before any plug-in's init runs, so the log stays empty in
// both cases.
TEST(AppBuilder, RefusesTwoPluginsOfOneName) {
  for (const char* name : {"twice", "event"}) {  // "event" is one of the shell's own modules
    std::vector<std::string> log;
    auto builder = shell::AppBuilder::with_defaults();
    builder->plugin(std::make_unique<Recorder>(name, log));
    // "twice" clashes only once it is registered a second time, while "event" clashes with a
    // built-in module after a single registration.
    if (std::string_view(name) == "twice") builder->plugin(std::make_unique<Recorder>(name, log));
    auto app = std::move(*builder).build(shell_test::test_context());
    ASSERT_FALSE(app) << name;
    EXPECT_EQ(app.error(), "plugin " + std::string(name) + " is registered twice");
    EXPECT_TRUE(log.empty());
  }
}

// Clearing both variables leaves the build no display to connect to. The variables stay unset for
// the rest of this test program.
TEST(AppBuilder, WithoutADisplayTheBuildFails) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  auto app = std::move(*shell::AppBuilder::with_defaults()).build(shell_test::test_context());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "failed to open a connection to the display");
}

// Answers are delivered by the main loop; the tests' main thread plays that part.
class CallStateTest : public testing::Test {
 protected:
  // The delivery callback records "ok " or "error " followed by the body, and notes the thread
  // that ran it.
  std::shared_ptr<shell::detail::CallState> new_call(std::string name) {
    return std::make_shared<shell::detail::CallState>(std::move(name), [this](shell::detail::Answer answer) {
      answers_.push_back((answer.fulfilled ? "ok " : "error ") + answer.body);
      delivered_on_ = std::this_thread::get_id();
    });
  }
  // Runs pending sources of the default main context without blocking until none is left. It then
  // hands back the answers gathered so far and clears them.
  std::vector<std::string> deliver() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return std::exchange(answers_, {});
  }

  std::vector<std::string> answers_;
  std::thread::id delivered_on_;
};

// The reject after resolve is ignored. The resolved answer also wins over
// dispatch_finished(false), which would otherwise make the call not found.
TEST_F(CallStateTest, TheFirstAnswerWins) {
  auto state = new_call("c");
  shell::InvokeResolver resolver(state);
  resolver.resolve("1");
  resolver.reject("late");
  state->dispatch_finished(false);
  EXPECT_EQ(deliver(), (std::vector<std::string>{"ok 1"}));
}

// With dispatch_finished(false) and no answer, the not-found message is delivered, not the message
// for an unanswered call.
TEST_F(CallStateTest, AnUnhandledCallIsNotFoundEvenWhenItsResolverIsGone) {
  auto state = new_call("Fetch_video");
  { shell::InvokeResolver dropped(state); }
  state->dispatch_finished(false);
  EXPECT_EQ(deliver(), (std::vector<std::string>{"error Command Fetch_video not found"}));
}

// A handled call is rejected only when dispatch has finished and its resolver is gone. "during"
// meets both conditions at once; "after" waits until resolver.reset().
TEST_F(CallStateTest, AResolverDroppedUnansweredRejectsTheCall) {
  auto during = new_call("during");
  { shell::InvokeResolver dropped(during); }
  during->dispatch_finished(true);
  auto after = new_call("after");
  auto resolver = std::make_unique<shell::InvokeResolver>(after);
  after->dispatch_finished(true);
  EXPECT_EQ(deliver(), (std::vector<std::string>{"error Command during ended without an answer"}))
      << "a handled call whose resolver still lives waits for its answer";
  resolver.reset();
  EXPECT_EQ(deliver(), (std::vector<std::string>{"error Command after ended without an answer"}));
}

// Names, engines' texts and paths may hold bytes that are no UTF-8; the page never receives them.
TEST_F(CallStateTest, NoAnswerCarriesBytesThatAreNotUtf8) {
  auto resolved = new_call("resolved");
  // Each invalid sequence becomes U+FFFD. The cut-off "\xE2\x82" becomes one U+FFFD and
  // "\xED\xA0\x80" becomes three, while the valid emoji and the Cyrillic pass through unchanged.
  shell::InvokeResolver(resolved).resolve("[\"a\xFF\",\"\xC3\"]");
  resolved->dispatch_finished(true);
  auto rejected = new_call("rejected");
  shell::InvokeResolver(rejected).reject("\xE2\x82 failed: \xED\xA0\x80");
  rejected->dispatch_finished(true);
  // The call's name goes through the same replacement inside the not-found message.
  auto unknown = new_call("x\xFF");
  unknown->dispatch_finished(false);
  auto valid = new_call("valid");
  shell::InvokeResolver(valid).resolve("\"Загрузки \xF0\x9F\x8E\xAC\"");
  valid->dispatch_finished(true);
  EXPECT_EQ(deliver(),
            (std::vector<std::string>{"ok [\"a\uFFFD\",\"\uFFFD\"]", "error \uFFFD failed: \uFFFD\uFFFD\uFFFD",
                                      "error Command x\uFFFD not found", "ok \"Загрузки \xF0\x9F\x8E\xAC\""}));
}

TEST_F(CallStateTest, AnswersFromOtherThreadsAreDeliveredOnTheMainLoop) {
  auto state = new_call("c");
  shell::InvokeResolver resolver(state);
  state->dispatch_finished(true);
  // The resolver is moved into the worker and resolved there, yet delivery runs on the thread that
  // iterates the main context.
  std::thread([resolver = std::move(resolver)] { resolver.resolve("\"from a worker\""); }).join();
  EXPECT_EQ(deliver(), (std::vector<std::string>{"ok \"from a worker\""}));
  EXPECT_EQ(delivered_on_, std::this_thread::get_id());
}

}  // namespace
