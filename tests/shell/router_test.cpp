// The shell's routing of a page's call: the permission state of the context decides for every
// core-module and plug-in command, before any module runs; the application's own commands pass.

#include "test_context.h"

#include "runtime.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// Answers every command it is given with its name and the scope it received.
class Probe final : public shell::Plugin {
 public:
  explicit Probe(std::vector<std::string>& ran) : ran_(ran) {}
  std::string_view name() const override { return "opener"; }
  bool handle(std::string_view command, shell::CommandCall call) override {
    // Returning false leaves the command unhandled. In the table, "plugin:opener|missing" is
    // refused by the grants first, so this branch is not reached there.
    if (command == "missing") return false;
    ran_.push_back(call.name);
    std::string scope;
    // Each allowed scope entry's URL is followed by a space: one entry "X" gives "X " and no
    // entries give "", as the open_url and reveal_item_in_dir cases expect.
    for (const auto& entry : call.scope.allow) scope += std::string(entry.url) + " ";
    // The quotes make the body a JSON string.
    call.resolver.resolve("\"" + scope + "\"");
    return true;
  }

 private:
  std::vector<std::string>& ran_;
};

// Each test gets a fresh runtime with the test context, the Probe plug-in, an application handler
// for "own" and a check that passes everything.
class Router : public testing::Test {
 protected:
  Router() {
    runtime_.context = shell_test::test_context();
    runtime_.plugins.push_back(std::make_unique<Probe>(ran_));
    // Any name other than "own" returns false and ends as "not found", as "plugin:opener" (no
    // "|command" part) shows.
    runtime_.handler = [this](shell::CommandCall call) {
      if (call.name != "own") return false;
      ran_.push_back(call.name);
      call.resolver.resolve("null");
      return true;
    };
    // Because this check passes everything, the refusals in the first test come from the grants
    // alone.
    runtime_.check = [](const shell::CommandCall&) -> std::expected<void, std::string> { return {}; };
  }

  // The answer as the page would get it: "ok <json>" or "error <text>".
  std::string call(std::string name, std::string label = "main", bool local = true) {
    // The answer callback fills this, and the loop below runs the GLib main context until it is
    // set, so dispatch may answer later rather than at once.
    std::optional<std::string> answer;
    auto state = std::make_shared<shell::detail::CallState>(
        name, [&](shell::detail::Answer given) { answer = (given.fulfilled ? "ok " : "error ") + given.body; });
    // The local flag chooses both the window's URL and whether it counts as local; a non-local
    // window is refused open_url.
    std::string url = local ? "kb://localhost/index.html" : "https://elsewhere.test/index.html";
    // The AppHandle shares runtime_ through a no-op deleter, so releasing the handle never deletes
    // the fixture's member.
    runtime_.dispatch({std::move(name), shell::JsonPayload{"{}"}, shell::InvokeResolver(state),
                       shell::CallingWindow(std::move(label), std::move(url), local, {}),
                       shell::AppHandle(std::shared_ptr<shell::detail::Runtime>(&runtime_, [](auto*) {}))},
                      *state);
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    return *answer;
  }

  shell::detail::Runtime runtime_;
  std::vector<std::string> ran_;
};

TEST_F(Router, GrantsDecideForTheWindowAndTheScopeReachesTheCommand) {
  struct Case {
    const char* name;
    const char* label;
    bool local;
    const char* answer;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", "main", true, R"(ok "https://t.me/* ")"},
      {"plugin:opener|reveal_item_in_dir", "main", true, R"(ok "")"},
      {"plugin:opener|open_path", "main", true, "error Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:opener|open_url", "settings", true, "error Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:opener|open_url", "main", false, "error Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:opener|missing", "main", true, "error Command plugin:opener|missing not allowed by ACL"},
      {"plugin:window|set_title", "main", true, "error Command plugin:window|set_title not allowed by ACL"},
      {"plugin:image|size", "main", true, "error plugin:image|size is not supported by this shell"},
      {"own", "settings", false, "ok null"},
      {"plugin:opener", "main", true, "error Command plugin:opener not found"},
  };
  for (const auto& c : cases) {
    // Cleared per case so the count below covers this call only.
    ran_.clear();
    EXPECT_EQ(call(c.name, c.label, c.local), c.answer) << c.name << " from " << c.label;
    // Every "ok" answer ran exactly one handler. Every "error" answer ran none, including "not
    // supported" and "not found".
    bool ran = std::string_view(c.answer).starts_with("ok");
    EXPECT_EQ(ran_.size(), ran ? 1u : 0u) << c.name << ": a refused call runs nothing";
  }
}

// The open_path call, refused by the grants, never reaches the check. open_url reaches it and gets
// the check's error. "own" skips it, so asked holds only open_url.
TEST_F(Router, TheApplicationsCheckComesAfterTheGrants) {
  std::vector<std::string> asked;
  runtime_.check = [&](const shell::CommandCall& call) -> std::expected<void, std::string> {
    asked.push_back(call.name);
    return std::unexpected("not now");
  };
  EXPECT_EQ(call("plugin:opener|open_path"), "error Command plugin:opener|open_path not allowed by ACL");
  EXPECT_EQ(call("plugin:opener|open_url"), "error not now");
  EXPECT_EQ(call("own"), "ok null");
  EXPECT_EQ(asked, (std::vector<std::string>{"plugin:opener|open_url"}));
  EXPECT_TRUE(ran_ == std::vector<std::string>{"own"});
}

TEST_F(Router, AContextWithoutPermissionsGrantsNothing) {
  // With null permissions, every plug-in command is refused while the application's own command
  // still runs.
  runtime_.context.permissions = nullptr;
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir"),
            "error Command plugin:opener|reveal_item_in_dir not allowed by ACL");
  EXPECT_EQ(call("own"), "ok null");
}

}  // namespace

namespace {

// Links reach the plug-in that handles their scheme, whatever its case; nothing else is a link.
TEST(Links, ReachTheHandlersOfTheirSchemesOnly) {
  shell::detail::Runtime runtime;
  std::vector<std::vector<std::string>> received;
  // A no-op deleter again, so the handle never frees the stack runtime.
  const shell::AppHandle app(std::shared_ptr<shell::detail::Runtime>(&runtime, [](auto*) {}));
  app.handle_links({"kestrel-bay"}, [&](const shell::AppHandle&, std::vector<std::string> links) {
    received.push_back(std::move(links));
  });
  const std::vector<std::string> texts{
      "kestrel-bay://open?url=x", "KESTREL-Bay://open",   "kestrel-bay:",       "https://t.me/x", "kestrel-bayx://open",
      "kestrel-ba://open",        "--kestrel-bay://open", "kestrel bay://open", "kestrel-bay"};
  std::vector<std::string> taken;
  // Only the registered scheme followed directly by ':' is taken, in any letter case. A longer or
  // shorter name, a prefix, a space or the bare scheme are rejected.
  std::ranges::copy_if(texts, std::back_inserter(taken), [&](const auto& text) { return runtime.takes_link(text); });
  const std::vector<std::string> links{"kestrel-bay://open?url=x", "KESTREL-Bay://open", "kestrel-bay:"};
  EXPECT_EQ(taken, links);

  // Only the taken links go to the handler, in their original order, in one call. The second call
  // has no taken links and calls nothing.
  runtime.open_links(app, texts);
  runtime.open_links(app, {"https://t.me/x"});
  EXPECT_EQ(received, std::vector<std::vector<std::string>>{links})
      << "one call with the handler's links in their order, none without";
}

}  // namespace
