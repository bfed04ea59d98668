/*
 * Checks the permission catalogue: its modules, each module's commands and permissions, and each
 * module's default set. A permission either allows or denies a list of commands, and may hold URL
 * scope entries. A default set names permissions of its own module, or names another module's
 * default set as "module:default". The helpers look up modules and permissions by key, follow
 * those references down to concrete permissions, and compare counts with the figures table, which
 * is kept in key order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ranges>
#include <set>
#include <string>

#include "shell/permissions/catalogue.h"

namespace shell::permissions {
namespace {

// Throws when the key is absent, so a mistyped module name fails the test with the name in the
// message instead of reading past the end.
const ModuleEntry& module(std::string_view key) {
  auto entries = catalogue();
  auto found = std::ranges::find(entries, key, &ModuleEntry::key);
  if (found == entries.end()) throw std::runtime_error("no module " + std::string(key));
  return *found;
}

// Gives null when the module has no such permission, so callers can assert on it with a message.
const Permission* find_permission(const ModuleEntry& entry, std::string_view identifier) {
  auto found = std::ranges::find(entry.permissions, identifier, &Permission::identifier);
  return found == entry.permissions.end() ? nullptr : &*found;
}

// Keeps the owning module beside each permission, since an expanded default set gathers
// permissions from several modules and commands are counted per owner.
struct Member {
  const ModuleEntry* module;
  const Permission* permission;
};

// The permissions a default set stands for, followed through the umbrella's references.
void expand_default(const ModuleEntry& entry, std::vector<Member>& into) {
  // rfind splits at the last colon, so "core:window:default" gives the module "core:window" and
  // the suffix "default"; a member with no colon is a permission of this module.
  for (std::string_view member : entry.default_set.permissions) {
    auto colon = member.rfind(':');
    if (colon == std::string_view::npos) {
      const Permission* permission = find_permission(entry, member);
      // A failed ASSERT here only returns from this call, so the expansion goes on with the other
      // members.
      ASSERT_NE(permission, nullptr) << entry.key << " default names " << member;
      into.push_back({&entry, permission});
    } else {
      ASSERT_EQ(member.substr(colon + 1), "default") << member;
      expand_default(module(member.substr(0, colon)), into);
    }
  }
}

// Turns a command into the spelling used in permission identifiers, e.g. "set_title" becomes
// "set-title", giving "allow-set-title".
std::string kebab(std::string_view name) {
  std::string out(name);
  std::ranges::replace(out, '_', '-');
  return out;
}

struct ModuleFigures {
  std::string_view key;
  std::string_view called_as;
  std::size_t commands;
  std::size_t defaults;  // commands the default set allows
};

// The core module has no commands of its own; its 92 defaults are the sum over the nine core:
// modules, 8+4+5+22+8+1+12+4+28, which its default set reaches through references.
constexpr ModuleFigures figures[] = {
    {"core", "", 0, 92},
    {"core:app", "plugin:app", 16, 8},
    {"core:event", "plugin:event", 4, 4},
    {"core:image", "plugin:image", 5, 5},
    {"core:menu", "plugin:menu", 22, 22},
    {"core:path", "plugin:path", 8, 8},
    {"core:resources", "plugin:resources", 1, 1},
    {"core:tray", "plugin:tray", 12, 12},
    {"core:webview", "plugin:webview", 18, 4},
    {"core:window", "plugin:window", 79, 28},
    {"deep_link", "plugin:deep_link", 4, 1},
    {"dialog", "plugin:dialog", 3, 3},
    {"opener", "plugin:opener", 3, 2},
};

// Entries are compared by position, so the figures table must stay in the catalogue's key order.
TEST(Catalogue, HoldsTheThirteenModulesInKeyOrderWithTheirCommands) {
  auto entries = catalogue();
  ASSERT_EQ(entries.size(), std::size(figures));
  std::size_t total = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(figures[i].key);
    EXPECT_EQ(entries[i].key, figures[i].key);
    EXPECT_EQ(entries[i].called_as, figures[i].called_as);
    EXPECT_EQ(entries[i].commands.size(), figures[i].commands);
    // A set drops repeated commands, so equal sizes mean no command is listed twice in a module.
    EXPECT_EQ(std::set<std::string_view>(entries[i].commands.begin(), entries[i].commands.end()).size(),
              entries[i].commands.size());
    EXPECT_EQ(entries[i].default_set.identifier, "default");
    EXPECT_EQ(entries[i].default_set.description, "");
    EXPECT_TRUE(std::ranges::is_sorted(entries[i].permissions, std::ranges::less{}, &Permission::identifier));
    total += entries[i].commands.size();
  }
  EXPECT_TRUE(std::ranges::is_sorted(entries, std::ranges::less{}, &ModuleEntry::key));
  // 175 is the sum of the commands column: 16+4+5+22+8+1+12+18+79+4+3+3.
  EXPECT_EQ(total, 175u);
}

// Each of the 175 commands has one pair; the extra allowing ones are allow-ask, allow-confirm and
// allow-default-urls (178), and the extra denying ones are deny-ask and deny-confirm (177).
TEST(Catalogue, Holds355PermissionsOf178AllowingAnd177Denying) {
  std::size_t allowing = 0;
  std::size_t denying = 0;
  for (const ModuleEntry& entry : catalogue()) {
    for (const Permission& permission : entry.permissions) {
      if (permission.identifier.starts_with("allow-")) ++allowing;
      else if (permission.identifier.starts_with("deny-")) ++denying;
      else ADD_FAILURE() << permission.identifier;
    }
  }
  EXPECT_EQ(allowing, 178u);
  EXPECT_EQ(denying, 177u);
}

TEST(Catalogue, EveryCommandHasOneAllowingAndOneDenyingPermissionNamingOnlyIt) {
  // The permissions beyond the pairs, with the commands they name.
  const std::map<std::pair<std::string_view, std::string_view>, std::string_view> others = {
      {{"dialog", "allow-ask"}, "message"},     {{"dialog", "deny-ask"}, "message"},
      {{"dialog", "allow-confirm"}, "message"}, {{"dialog", "deny-confirm"}, "message"},
      {{"opener", "allow-default-urls"}, ""},
  };
  std::size_t others_seen = 0;
  for (const ModuleEntry& entry : catalogue()) {
    std::set<std::string_view> paired;
    for (std::string_view command : entry.commands) {
      SCOPED_TRACE(std::string(entry.key) + " " + std::string(command));
      // Identifiers are derived from the command, so "toggle_maximize" must have
      // "allow-toggle-maximize" and "deny-toggle-maximize".
      const Permission* allow = find_permission(entry, "allow-" + kebab(command));
      const Permission* deny = find_permission(entry, "deny-" + kebab(command));
      ASSERT_NE(allow, nullptr);
      ASSERT_NE(deny, nullptr);
      // Each pair names only its own command, and on its own side only.
      EXPECT_TRUE(std::ranges::equal(allow->allows, std::array{command}));
      EXPECT_TRUE(allow->denies.empty());
      EXPECT_TRUE(std::ranges::equal(deny->denies, std::array{command}));
      EXPECT_TRUE(deny->allows.empty());
      // Both identifiers go into the set, so the loop below can tell paired permissions from the
      // others.
      paired.insert({allow->identifier, deny->identifier});
    }
    for (const Permission& permission : entry.permissions) {
      if (paired.contains(permission.identifier)) {
        EXPECT_TRUE(permission.scope.allow.empty() && permission.scope.deny.empty()) << permission.identifier;
        continue;
      }
      // Any permission outside the pairs must be one of the listed others, looked up by module and
      // identifier.
      auto other = others.find({entry.key, permission.identifier});
      ASSERT_NE(other, others.end()) << entry.key << " " << permission.identifier;
      ++others_seen;
      // The prefix decides which list must name the command; the opposite list must stay empty.
      auto named = permission.identifier.starts_with("allow-") ? permission.allows : permission.denies;
      auto unnamed = permission.identifier.starts_with("allow-") ? permission.denies : permission.allows;
      EXPECT_TRUE(unnamed.empty());
      // An empty command in the map means the permission names no command at all, as with
      // allow-default-urls.
      if (other->second.empty()) EXPECT_TRUE(named.empty());
      else EXPECT_TRUE(std::ranges::equal(named, std::array{other->second})) << permission.identifier;
    }
  }
  // Each listed extra permission must have been met exactly once across all modules.
  EXPECT_EQ(others_seen, others.size());
}

TEST(Catalogue, TheDefaultUrlPermissionGrantsNoCommandAndHoldsTheOnlyScopeEntries) {
  const Permission* default_urls = find_permission(module("opener"), "allow-default-urls");
  ASSERT_NE(default_urls, nullptr);
  EXPECT_TRUE(default_urls->allows.empty());
  EXPECT_TRUE(default_urls->denies.empty());
  std::vector<std::string_view> patterns;
  for (const ScopeEntry& entry : default_urls->scope.allow) patterns.push_back(entry.url);
  // The scope entries must appear in exactly this order, with no deny entries beside them.
  EXPECT_EQ(patterns, (std::vector<std::string_view>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(default_urls->scope.deny.empty());
}

TEST(Catalogue, DefaultSetsAllowWhatTheyShouldAndDenyNothing) {
  for (const ModuleFigures& expected : figures) {
    SCOPED_TRACE(expected.key);
    std::vector<Member> members;
    expand_default(module(expected.key), members);
    std::set<std::pair<std::string_view, std::string_view>> allowed;
    for (const auto& [owner, permission] : members) {
      EXPECT_TRUE(permission->denies.empty()) << permission->identifier;
      EXPECT_FALSE(permission->identifier.starts_with("deny-")) << permission->identifier;
      // Pairs are keyed by the owning module, so the same command name in two modules counts twice
      // toward the expected total.
      for (std::string_view command : permission->allows) allowed.insert({owner->key, command});
    }
    EXPECT_EQ(allowed.size(), expected.defaults);
  }
}

TEST(Catalogue, DefaultSetsLeaveOutTheActingCommands) {
  struct Case {
    std::string_view module;
    std::vector<std::string_view> in;
    std::vector<std::string_view> out;
  };
  const Case cases[] = {
      {"core:app", {"version", "name"}, {"exit", "hide", "set_theme"}},
      {"core:window", {"inner_size", "title", "toggle_maximize"}, {"set_title", "close", "create"}},
      {"core:webview", {"list", "toggle_devtools"}, {"create", "print"}},
      {"deep_link", {"get_current"}, {"register", "unregister", "is_registered"}},
      {"dialog", {"open", "save", "message"}, {}},
      {"opener", {"open_url", "reveal_item_in_dir"}, {"open_path"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.module);
    std::vector<Member> members;
    expand_default(module(each.module), members);
    // A command counts as allowed if any expanded member, from whichever module, lists it.
    auto allows = [&](std::string_view command) {
      return std::ranges::any_of(members, [&](const Member& member) {
        return std::ranges::find(member.permission->allows, command) != member.permission->allows.end();
      });
    };
    for (std::string_view command : each.in) EXPECT_TRUE(allows(command)) << command;
    for (std::string_view command : each.out) EXPECT_FALSE(allows(command)) << command;
  }
  // Message dialogs come in through their own permission, not the question or confirmation one.
  EXPECT_TRUE(std::ranges::equal(module("dialog").default_set.permissions,
                                 std::array<std::string_view, 3>{"allow-message", "allow-save", "allow-open"}));
  // Besides the opener's two commands, its default set carries allow-default-urls, which grants no
  // command but holds the URL scope.
  EXPECT_TRUE(std::ranges::equal(
      module("opener").default_set.permissions,
      std::array<std::string_view, 3>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

}  // namespace
}  // namespace shell::permissions
