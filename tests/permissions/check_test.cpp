/*
 * Tests the ACL check the shell applies to a guarded command, the address check the opener applies
 * under the scope that check returns, and the wildcard matcher both of them use. check_command
 * takes a ResolvedSet, a command name and the calling page. It yields either a scope of allow and
 * deny URL patterns or the error text the page sees. check_open_url then takes that scope with an
 * address and an optional program. Cases run against the main window's compiled set and against a
 * fixture set that holds denials, remote grants, wildcard labels and a module-wide scope.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/permissions/check.h"
#include "shell/permissions/wildcard.h"

namespace shell::permissions {
namespace {

// The one caller the main window's set is written for: local origin, with the window and the web
// view both labelled "main".
const Caller main_page{
    .origin = Caller::Origin::local, .url = "kestrel://localhost/index.html", .window = "main", .web_view = "main"};

// Granted commands yield a value, and every other name yields the same refusal text built from
// that name, whether the command exists or not. The last case, with a trailing space, shows that
// names are compared exactly, with no trimming.
TEST(CheckCommand, PassesThePageOperationsAndRefusesTheRest) {
  struct Case {
    std::string_view command;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:app|version", true},
      {"plugin:path|resolve_directory", true},
      {"plugin:event|listen", true},
      {"plugin:deep_link|get_current", true},
      {"plugin:dialog|open", true},
      {"plugin:opener|open_url", true},
      {"plugin:opener|reveal_item_in_dir", true},
      {"plugin:window|set_title", false},
      {"plugin:dialog|save", false},
      {"plugin:dialog|message", false},
      {"plugin:opener|open_path", false},
      {"plugin:deep_link|register", false},
      {"plugin:app|exit", false},
      {"plugin:window|no_such_command", false},
      {"plugin:dialog|open ", false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.command);
    auto checked = check_command(main_window_permissions(), each.command, main_page);
    if (each.allowed) {
      EXPECT_TRUE(checked.has_value());
    } else {
      // ASSERT ends the test before error() is read from a result that holds a value.
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), "Command " + std::string(each.command) + " not allowed by ACL");
    }
  }
}

// Each caller differs from main_page in one way: a remote origin, another window label, or "Main",
// which shows labels are compared with their case kept. Every command the main set allows must
// then be refused with the plain ACL text.
TEST(CheckCommand, RefusesEveryCommandToOtherPagesAndWindows) {
  const Caller others[] = {
      {.origin = Caller::Origin::remote, .url = "https://t.me/kestrelbay", .window = "main", .web_view = "main"},
      {.origin = Caller::Origin::local, .url = "kestrel://localhost/index.html", .window = "other", .web_view = "main"},
      {.origin = Caller::Origin::local, .url = "kestrel://localhost/index.html", .window = "Main", .web_view = "main"},
  };
  for (const Caller& caller : others) {
    for (const CommandGrants& entry : main_window_permissions().allowed) {
      auto checked = check_command(main_window_permissions(), entry.command, caller);
      ASSERT_FALSE(checked.has_value()) << entry.command << " from " << caller.window << " " << caller.url;
      EXPECT_EQ(checked.error(), "Command " + std::string(entry.command) + " not allowed by ACL");
    }
  }
}

// open_url's grant names scope 1, whose only allow pattern comes back here, and the main set has
// no module-wide scopes to add. reveal_item_in_dir's grant names no scope, so both of its lists
// come back empty.
TEST(CheckCommand, HandsOnlyTheOpenUrlCommandItsScope) {
  auto open_url = check_command(main_window_permissions(), "plugin:opener|open_url", main_page);
  ASSERT_TRUE(open_url.has_value());
  ASSERT_EQ(open_url->allow.size(), 1u);
  EXPECT_EQ(open_url->allow[0].url, "https://t.me/*");
  EXPECT_TRUE(open_url->deny.empty());

  auto reveal = check_command(main_window_permissions(), "plugin:opener|reveal_item_in_dir", main_page);
  ASSERT_TRUE(reveal.has_value());
  EXPECT_TRUE(reveal->allow.empty() && reveal->deny.empty());
}

// Names with the "plugin:" prefix and a "|" separator are guarded. The app's own command names,
// and text missing either part, are not.
TEST(CheckCommand, GuardsOnlyCoreAndPluginCommandNames) {
  EXPECT_TRUE(is_guarded_command("plugin:window|set_title"));
  EXPECT_TRUE(is_guarded_command("plugin:opener|open_url"));
  for (std::string_view own : {"fetch_video", "download", "cancel_download", "plugin:opener", "window|set_title"}) {
    EXPECT_FALSE(is_guarded_command(own)) << own;
  }
}

// A set with the parts the main window's set leaves empty: a denial, a remote grant, wildcard
// labels and a module-wide scope.
class CheckFixture : public testing::Test {
 protected:
  // The set at the end is made from these static constexpr arrays. "main*" selects "main" and
  // "main-2" but not "side".
  static constexpr std::string_view any_main[] = {"main*"};
  static constexpr std::string_view panel[] = {"panel"};
  static constexpr ScopeEntry https[] = {{.url = "https://*"}};
  static constexpr ScopeEntry evil[] = {{.url = "https://evil.example/*"}};
  static constexpr ScopeEntry mail[] = {{.url = "mailto:*"}};
  static constexpr Grant local_main[] = {{.context = {.kind = ExecutionContext::Kind::local}, .windows = any_main}};
  // Names scope 7, which check_command looks up in the scopes table below.
  static constexpr Grant scoped[] = {
      {.context = {.kind = ExecutionContext::Kind::local}, .windows = any_main, .scope = 7}};
  // Selects remote pages under the URL pattern, in the web view labelled "panel"; it names no
  // windows.
  static constexpr Grant remote_docs[] = {
      {.context = {.kind = ExecutionContext::Kind::remote, .url_pattern = "https://docs.example/*"},
       .web_views = panel}};
  static constexpr CommandGrants allowed[] = {
      {.command = "plugin:opener|open_url", .grants = scoped},
      {.command = "plugin:window|hide", .grants = local_main},
      {.command = "plugin:window|title", .grants = remote_docs},
  };
  // The remote callers that remote_docs selects are denied hide, the command local_main grants.
  static constexpr CommandGrants denied[] = {{.command = "plugin:window|hide", .grants = remote_docs}};
  static constexpr NumberedScope scopes[] = {{.number = 7, .scope = {.allow = https, .deny = evil}}};
  // Applies to every command in plugin:opener, on top of whatever scope a grant names.
  static constexpr ModuleScope module_scopes[] = {{.module = "plugin:opener", .scope = {.allow = mail}}};
  static constexpr ResolvedSet set{
      .allowed = allowed, .denied = denied, .scopes = scopes, .module_scopes = module_scopes};
};

TEST_F(CheckFixture, MatchesLabelsAndAddressesAsWildcards) {
  // A Caller with only the window set keeps its default origin, which passes local_main's local
  // context here.
  EXPECT_TRUE(check_command(set, "plugin:window|hide", {.window = "main-2"}).has_value());
  EXPECT_FALSE(check_command(set, "plugin:window|hide", {.window = "side"}).has_value());

  Caller docs{
      .origin = Caller::Origin::remote, .url = "https://docs.example/guide", .window = "x", .web_view = "panel"};
  EXPECT_TRUE(check_command(set, "plugin:window|title", docs).has_value());
  // The pattern needs "/" right after "docs.example", so the longer host fails. The next case
  // keeps the URL but switches to a local origin, which a remote grant does not select.
  docs.url = "https://docs.example.org/guide";
  EXPECT_FALSE(check_command(set, "plugin:window|title", docs).has_value());
  docs.url = "https://docs.example/guide";
  docs.origin = Caller::Origin::local;
  EXPECT_FALSE(check_command(set, "plugin:window|title", docs).has_value());
}

TEST_F(CheckFixture, ADenialOfTheCallerOutweighsItsGrant) {
  // This caller fits the denial's pattern and web view, and its refusal reads the same as one for
  // a command that was never granted.
  Caller docs{.origin = Caller::Origin::remote, .url = "https://docs.example/", .window = "main", .web_view = "panel"};
  auto checked = check_command(set, "plugin:window|hide", docs);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), "Command plugin:window|hide not allowed by ACL");
  // The denial covers only the callers it selects.
  EXPECT_TRUE(check_command(set, "plugin:window|hide", {.window = "main"}).has_value());
}

TEST_F(CheckFixture, AddsTheModuleWideScopeAfterTheGrantsScope) {
  auto checked = check_command(set, "plugin:opener|open_url", {.window = "main"});
  ASSERT_TRUE(checked.has_value());
  ASSERT_EQ(checked->allow.size(), 2u);
  EXPECT_EQ(checked->allow[0].url, "https://*");
  EXPECT_EQ(checked->allow[1].url, "mailto:*");
  ASSERT_EQ(checked->deny.size(), 1u);

  EXPECT_TRUE(check_open_url(*checked, "https://docs.example/", std::nullopt).has_value());
  EXPECT_TRUE(check_open_url(*checked, "mailto:a@b", std::nullopt).has_value());
  auto denied = check_open_url(*checked, "https://evil.example/x", std::nullopt);
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error(), "Not allowed to open url https://evil.example/x");
}

TEST(CheckOpenUrl, OpensOnlyHttpsAddressesOfTheMessagingService) {
  auto scope = check_command(main_window_permissions(), "plugin:opener|open_url", main_page);
  ASSERT_TRUE(scope.has_value());
  struct Case {
    std::string_view url;
    std::optional<std::string_view> program;
    std::string_view refusal;  // empty: allowed
  };
  const Case cases[] = {
      {"https://t.me/kestrelbay", std::nullopt, ""},
      {"https://t.me/", std::nullopt, ""},
      {"https://t.me/kestrelbay", "firefox", ""},
      {"http://t.me/kestrelbay", std::nullopt, "Not allowed to open url http://t.me/kestrelbay"},
      {"https://example.com", std::nullopt, "Not allowed to open url https://example.com"},
      {"https://t.me.example.com/x", std::nullopt, "Not allowed to open url https://t.me.example.com/x"},
      {"https://example.com/https://t.me/", std::nullopt, "Not allowed to open url https://example.com/https://t.me/"},
      {"mailto:x@y", std::nullopt, "Not allowed to open url mailto:x@y"},
      {"tel:1", std::nullopt, "Not allowed to open url tel:1"},
      {"https://example.com", "firefox", "Not allowed to open url https://example.com with firefox"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.url);
    auto checked = check_open_url(*scope, each.url, each.program);
    if (each.refusal.empty()) {
      EXPECT_TRUE(checked.has_value());
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), each.refusal);
    }
  }
}

// Each * matches any run of characters, including none and including "/", and the rest must match
// the text from its first character to its last. For "a*c" against "acbc", the star first stops at
// the "c" at index 1 and leaves "bc" unmatched, so it must stretch to "cb".
TEST(MatchesWildcard, MatchesTheWholeTextWithStarsForAnyRun) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "mainx", false},
      {"main", "mai", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "any/thing", true},
      {"", "", true},
      {"", "x", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*c", "acbc", true},
      {"https://t.me/*", "https://t.me/a/b?c#d", true},
      {"https://t.me/*", "https://t.me", false},
      {"*.example", "a.b.example", true},
      {"**", "x", true},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(matches_wildcard(each.pattern, each.text), each.matches) << each.pattern << " ~ " << each.text;
  }
}

// The ten stars before a "b" can never match the 20000 "a"s. A matcher that retried every split
// for each star would take far too long here, so the case expects a prompt false.
TEST(MatchesWildcard, StaysFastOnManyStarsThatCannotMatch) {
  std::string text(20000, 'a');
  EXPECT_FALSE(matches_wildcard("*a*a*a*a*a*a*a*a*a*a*b", text));
}

}  // namespace
}  // namespace shell::permissions
