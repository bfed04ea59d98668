/*
 * Tests the resolver that turns JSON module descriptions and a grants file into a resolved set.
 * read_module_source and read_grants parse text under a file name used in error messages.
 * build_catalogue merges the modules and sorts them by key, and resolve expands each named
 * permission into per-command grants, denials, numbered scopes and module-wide scopes. For each
 * command the catalogue adds an allow- and a deny- permission, so set_title yields allow-set-title
 * and deny-set-title.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "catalogue.h"
#include "read.h"
#include "resolve.h"

namespace shell::permissions::resolver {
namespace {

// A small catalogue in the files' form: a core module, a plug-in with a triple like the dialog's
// and a default-URL permission like the opener's.
constexpr const char* window_module = R"({
  "key": "core:window",
  "commands": ["title", "set_title"],
  "default": ["allow-title"]
})";
// Its default set names another module's default, so core:default reaches allow-title in two
// steps.
constexpr const char* core_module = R"({"key": "core", "default": ["core:window:default"]})";
// allow-default-urls has a scope but allows no command. allow-open-url in the default set is not
// written here; it is made from the open_url command.
constexpr const char* box_module = R"({
  "key": "box",
  "commands": ["open_url", "message"],
  "permissions": [
    {"identifier": "allow-ask", "allow": ["message"]},
    {"identifier": "allow-default-urls", "scope": {"allow": [{"url": "mailto:*"}, {"url": "https://*"}]}}
  ],
  "default": ["allow-open-url", "allow-default-urls"]
})";

// Sources go in as window, core, box, and the catalogue comes out ordered box, core, core:window.
CatalogueDef small_catalogue() {
  return build_catalogue({read_module_source(window_module, "window.json"),
                          read_module_source(core_module, "core.json"), read_module_source(box_module, "box.json")});
}

ResolvedDef resolve_text(const std::string& grants) {
  return resolve(small_catalogue(), read_grants(grants, "grants.json"));
}

// What a grants file for window "main" with local context yields: no web views and no scope.
const GrantDef local_main{.windows = {"main"}};

// core:window's two commands give four permissions sorted by identifier. box has its two written
// permissions plus four made from open_url and message.
TEST(BuildCatalogue, GivesEveryCommandItsPairAndOrdersModulesAndPermissions) {
  CatalogueDef catalogue = small_catalogue();
  ASSERT_EQ(catalogue.size(), 3u);
  EXPECT_EQ(catalogue[0].key, "box");
  EXPECT_EQ(catalogue[1].key, "core");
  EXPECT_EQ(catalogue[2].key, "core:window");
  std::vector<std::string> identifiers;
  for (const PermissionDef& permission : catalogue[2].permissions) identifiers.push_back(permission.identifier);
  EXPECT_EQ(identifiers, (std::vector<std::string>{"allow-set-title", "allow-title", "deny-set-title", "deny-title"}));
  EXPECT_EQ(catalogue[2].permissions[0].allows, std::vector<std::string>{"set_title"});
  EXPECT_EQ(catalogue[2].permissions[2].denies, std::vector<std::string>{"set_title"});
  EXPECT_EQ(catalogue[0].permissions.size(), 6u);
}

// Commands come out as "plugin:" plus the module key, "|" and the command, with a leading "core:"
// dropped. So core:window's title becomes plugin:window|title, and box's message becomes
// plugin:box|message.
TEST(Resolve, ExpandsDefaultSetsThroughTheUmbrellaAndNamesCommandsInFull) {
  ResolvedDef resolved = resolve_text(R"({"identifier": "main", "windows": ["main"], "context": "local",
                                          "permissions": ["core:default", "box:allow-message"]})");
  EXPECT_EQ(resolved.allowed, (std::map<std::string, std::vector<GrantDef>>{{"plugin:box|message", {local_main}},
                                                                            {"plugin:window|title", {local_main}}}));
  EXPECT_TRUE(resolved.denied.empty());
  EXPECT_TRUE(resolved.scopes.empty());
  EXPECT_TRUE(resolved.module_scopes.empty());
}

// A permission written as an object with its own scope gets that scope numbered from 1, and its
// grant refers to it by that number.
TEST(Resolve, GivesAGrantsOwnScopeANumber) {
  ResolvedDef resolved = resolve_text(R"({"identifier": "main", "windows": ["main"], "context": "local",
      "permissions": [{"identifier": "box:allow-open-url", "scope": {"allow": [{"url": "https://t.me/*"}],
                                                                     "deny": [{"url": "https://t.me/x"}]}}]})");
  GrantDef scoped = local_main;
  scoped.scope = 1;
  EXPECT_EQ(resolved.allowed, (std::map<std::string, std::vector<GrantDef>>{{"plugin:box|open_url", {scoped}}}));
  EXPECT_EQ(resolved.scopes, (std::map<std::uint32_t, ScopeDef>{{1, {{"https://t.me/*"}, {"https://t.me/x"}}}}));
}

// A scope on a permission that allows nothing goes to module_scopes under the module's full name,
// with its patterns kept in written order.
TEST(Resolve, TheDefaultUrlPermissionAloneGrantsNoCommandButAModuleWideScope) {
  ResolvedDef resolved = resolve_text(R"({"identifier": "main", "windows": ["main"], "context": "local",
                                          "permissions": ["box:allow-default-urls"]})");
  EXPECT_TRUE(resolved.allowed.empty());
  EXPECT_EQ(resolved.module_scopes, (std::map<std::string, ScopeDef>{{"plugin:box", {{"mailto:*", "https://*"}, {}}}}));
}

// message is named twice in box, and title is named both directly and through core:default. Each
// still holds one grant, so equal grants are merged.
TEST(Resolve, GrantsACommandOnceWhateverNamesItTwice) {
  ResolvedDef resolved = resolve_text(R"({"identifier": "main", "windows": ["main"], "context": "local",
      "permissions": ["box:allow-message", "box:allow-ask", "core:window:default", "core:default"]})");
  EXPECT_EQ(resolved.allowed.at("plugin:box|message"), std::vector<GrantDef>{local_main});
  EXPECT_EQ(resolved.allowed.at("plugin:window|title"), std::vector<GrantDef>{local_main});
}

// The remote context is an object with a URL pattern, and it selects web views through "webViews".
// A deny- permission lands in denied, not in allowed.
TEST(Resolve, PutsDenyingPermissionsAndRemoteContextsIntoTheirGrants) {
  ResolvedDef resolved = resolve_text(R"({"identifier": "docs", "webViews": ["panel"],
      "context": {"remote": "https://docs.example/*"}, "permissions": ["core:window:deny-set-title"]})");
  GrantDef remote{.context = {.remote = true, .url_pattern = "https://docs.example/*"}, .web_views = {"panel"}};
  EXPECT_TRUE(resolved.allowed.empty());
  EXPECT_EQ(resolved.denied, (std::map<std::string, std::vector<GrantDef>>{{"plugin:window|set_title", {remote}}}));
}

// Each case must throw a std::runtime_error whose text contains the expected fault. The cases
// cover unknown modules and permissions, a bare identifier, undeclared and duplicate commands, and
// duplicate permissions and modules. They also cover unknown default names, unknown or missing
// keys at any depth, a bare "remote" context and a mistyped field.
TEST(Resolve, RefusesDataThatNamesWhatDoesNotExist) {
  struct Case {
    std::vector<const char*> modules;
    const char* grants;
    std::string fault;
  };
  // A grants file that is valid on its own, so the fault in those cases lies in the module text.
  constexpr const char* good_grants =
      R"({"identifier": "main", "windows": ["main"], "context": "local", "permissions": []})";
  const Case cases[] = {
      {{window_module},
       R"({"identifier": "m", "context": "local", "permissions": ["nope:allow-x"]})",
       "unknown permission module \"nope\""},
      {{window_module},
       R"({"identifier": "m", "context": "local", "permissions": ["core:window:allow-close"]})",
       "module \"core:window\" has no permission \"allow-close\""},
      {{window_module},
       R"({"identifier": "m", "context": "local", "permissions": ["allow-title"]})",
       "names no module"},
      {{R"({"key": "a", "commands": ["x"], "permissions": [{"identifier": "allow-y", "allow": ["y"]}], "default": []})"},
       good_grants,
       "module \"a\" has no command \"y\""},
      {{R"({"key": "a", "commands": ["x"], "permissions": [{"identifier": "allow-x", "allow": ["x"]}], "default": []})"},
       good_grants,
       "duplicate permission in \"a\" \"allow-x\""},
      {{R"({"key": "a", "commands": ["x", "x"], "default": []})"}, good_grants, "duplicate command in \"a\" \"x\""},
      {{window_module, window_module}, good_grants, "duplicate module \"core:window\""},
      {{R"({"key": "a", "commands": ["x"], "default": ["allow-z"]})"},
       good_grants,
       "default set of \"a\" names unknown permission \"allow-z\""},
      {{R"({"key": "a", "commands": ["x"], "default": [], "defaults": []})"},
       good_grants,
       "a.json: unknown key \"defaults\""},
      {{R"({"key": "a", "commands": ["x"]})"}, good_grants, "a.json: missing key \"default\""},
      {{R"({"key": "a", "commands": ["x"], "default": [], "permissions": [{"identifier": "p", "scope": {"allow": [{"uri": "x"}]}}]})"},
       good_grants,
       "a.json: unknown key \"uri\""},
      {{window_module}, R"({"identifier": "m", "context": "remote", "permissions": []})", "a context is \"local\""},
      {{window_module}, R"({"identifier": "m", "permissions": []})", "grants.json: missing key \"context\""},
      {{window_module},
       R"({"identifier": "m", "context": "local", "windows": "main", "permissions": []})",
       "grants.json: invalid type: string \"main\", expected an array"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.fault);
    try {
      std::vector<ModuleSource> sources;
      // Every module is read under the name "a.json", which the parse errors checked below carry
      // as a prefix.
      for (const char* module : each.modules) sources.push_back(read_module_source(module, "a.json"));
      resolve(build_catalogue(std::move(sources)), read_grants(each.grants, "grants.json"));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& fault) {
      // A substring match, so the message may carry more than the fault text.
      EXPECT_NE(std::string(fault.what()).find(each.fault), std::string::npos) << fault.what();
    }
  }
}

}  // namespace
}  // namespace shell::permissions::resolver
