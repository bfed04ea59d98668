/*
 * Checks the permission set compiled in for the main window. It verifies how many commands each
 * module gets, that entries are sorted by name with none repeated, and that each command is
 * granted once to the local window "main". It also checks that only open_url names a scope and
 * that scope 1 holds one https pattern. Finally it checks that PermissionState carries the
 * catalogue alongside that same set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "shell/permissions/resolved_set.h"
#include "shell/permissions/state.h"

namespace shell::permissions {
namespace {

// Keeps the text before the last "|", so "plugin:window|hide" gives "plugin:window"; a name with
// no "|" comes back whole.
std::string_view module_of(std::string_view command) { return command.substr(0, command.rfind('|')); }

TEST(MainWindowPermissions, AllowNinetySixCommandsByModule) {
  const ResolvedSet& set = main_window_permissions();
  std::map<std::string_view, std::size_t> by_module;
  for (const CommandGrants& entry : set.allowed) ++by_module[module_of(entry.command)];
  const std::map<std::string_view, std::size_t> expected = {
      {"plugin:app", 8},     {"plugin:event", 4},     {"plugin:image", 5},  {"plugin:menu", 22},
      {"plugin:path", 8},    {"plugin:resources", 1}, {"plugin:tray", 12},  {"plugin:webview", 4},
      {"plugin:window", 28}, {"plugin:deep_link", 1}, {"plugin:dialog", 1}, {"plugin:opener", 2},
  };
  EXPECT_EQ(by_module, expected);
  EXPECT_EQ(set.allowed.size(), 96u);
  // Sorting by name, with no two equal neighbours, is what lets the binary_search below find a
  // command.
  EXPECT_TRUE(std::ranges::is_sorted(set.allowed, std::ranges::less{}, &CommandGrants::command));
  EXPECT_EQ(std::ranges::adjacent_find(set.allowed, {}, &CommandGrants::command), set.allowed.end());
  EXPECT_TRUE(set.denied.empty());
  EXPECT_TRUE(set.module_scopes.empty());
}

TEST(MainWindowPermissions, GrantEachCommandOnceToTheLocalMainWindow) {
  for (const CommandGrants& entry : main_window_permissions().allowed) {
    SCOPED_TRACE(entry.command);
    ASSERT_EQ(entry.grants.size(), 1u);
    const Grant& grant = entry.grants[0];
    EXPECT_EQ(grant.context.kind, ExecutionContext::Kind::local);
    EXPECT_TRUE(std::ranges::equal(grant.windows, std::array<std::string_view, 1>{"main"}));
    EXPECT_TRUE(grant.web_views.empty());
    // Number 1 is the one entry in the scope table checked in the next test.
    if (entry.command == "plugin:opener|open_url") EXPECT_EQ(grant.scope, 1u);
    else EXPECT_EQ(grant.scope, std::nullopt);
  }
}

TEST(MainWindowPermissions, ScopeOneAllowsOnlyTheMessagingServiceOverHttps) {
  const ResolvedSet& set = main_window_permissions();
  ASSERT_EQ(set.scopes.size(), 1u);
  EXPECT_EQ(set.scopes[0].number, 1u);
  ASSERT_EQ(set.scopes[0].scope.allow.size(), 1u);
  EXPECT_EQ(set.scopes[0].scope.allow[0].url, "https://t.me/*");
  EXPECT_TRUE(set.scopes[0].scope.deny.empty());
}

TEST(MainWindowPermissions, HoldWhatThePageUsesAndLeaveOutWhatActsOnTheWindowOrSystem) {
  const ResolvedSet& set = main_window_permissions();
  auto granted = [&](std::string_view command) {
    return std::ranges::binary_search(set.allowed, command, {}, &CommandGrants::command);
  };
  for (std::string_view command :
       {"plugin:dialog|open", "plugin:deep_link|get_current", "plugin:opener|open_url",
        "plugin:opener|reveal_item_in_dir", "plugin:window|toggle_maximize", "plugin:path|resolve_directory"}) {
    EXPECT_TRUE(granted(command)) << command;
  }
  for (std::string_view command :
       {"plugin:dialog|save", "plugin:dialog|message", "plugin:opener|open_path", "plugin:deep_link|register",
        "plugin:app|exit", "plugin:window|set_title", "plugin:webview|create"}) {
    EXPECT_FALSE(granted(command)) << command;
  }
}

TEST(MainWindowPermissions, TheStateCarriesTheCatalogueBesideTheResolvedSet) {
  PermissionState state = main_window_permission_state();
  EXPECT_EQ(state.catalogue.size(), 13u);
  // Equal data pointers show that the state's set uses the very array main_window_permissions()
  // returns.
  EXPECT_EQ(state.resolved.allowed.data(), main_window_permissions().allowed.data());
}

}  // namespace
}  // namespace shell::permissions
