/*
 * Decides whether a caller may run a command under a resolved permission set, and which URL scope
 * entries the call then carries. check_command refuses when any denied grant of the command
 * selects the caller, then requires at least one selecting allowed grant. It merges the numbered
 * scopes of those grants, plus the module-wide scope of the command's module, into one
 * CommandScope. check_open_url then allows a URL only when some allow entry matches it and no deny
 * entry does. Lookups by command and by scope number use binary search, so set.allowed, set.denied
 * and set.scopes must be sorted by those keys.
 */
#include "shell/permissions/check.h"

#include <algorithm>
#include <cstdlib>
#include <ranges>

#include "shell/permissions/wildcard.h"

namespace shell::permissions {
namespace {

bool any_matches(std::span<const std::string_view> patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](std::string_view pattern) { return matches_wildcard(pattern, text); });
}

bool context_fits(const ExecutionContext& context, const Caller& caller) {
  switch (context.kind) {
    case ExecutionContext::Kind::local: return caller.origin == Caller::Origin::local;
    case ExecutionContext::Kind::remote:
      return caller.origin == Caller::Origin::remote && matches_wildcard(context.url_pattern, caller.url);
  }
  return false;
}

// A grant selects the caller when its context fits and either the caller's window label or its web
// view label matches one of the grant's patterns.
bool selects(const Grant& grant, const Caller& caller) {
  return context_fits(grant.context, caller) &&
         (any_matches(grant.windows, caller.window) || any_matches(grant.web_views, caller.web_view));
}

std::span<const Grant> grants_of(std::span<const CommandGrants> commands, std::string_view command) {
  // An absent command yields an empty span, so it is neither denied nor allowed.
  auto found = std::ranges::lower_bound(commands, command, {}, &CommandGrants::command);
  if (found == commands.end() || found->command != command) return {};
  return found->grants;
}

void append(CommandScope& into, const Scope& scope) {
  into.allow.insert(into.allow.end(), scope.allow.begin(), scope.allow.end());
  into.deny.insert(into.deny.end(), scope.deny.begin(), scope.deny.end());
}

const Scope& numbered_scope(const ResolvedSet& set, std::uint32_t number) {
  auto found = std::ranges::lower_bound(set.scopes, number, {}, &NumberedScope::number);
  if (found == set.scopes.end() || found->number != number) std::abort();  // the resolver numbers every scope it names
  return found->scope;
}

// Keeps everything before the last '|', so "plugin:opener|open_url" gives "plugin:opener"; with no
// '|', npos makes substr keep the whole command.
std::string_view module_of(std::string_view command) { return command.substr(0, command.rfind('|')); }

}  // namespace

bool is_guarded_command(std::string_view command) { return command.starts_with("plugin:") && command.contains('|'); }

std::expected<CommandScope, std::string> check_command(const ResolvedSet& set, std::string_view command,
                                                       const Caller& caller) {
  auto refused = std::unexpected("Command " + std::string(command) + " not allowed by ACL");
  auto caller_selected = [&](const Grant& grant) { return selects(grant, caller); };
  // Deny wins: one selecting denied grant refuses the call even when allowed grants also select
  // it.
  if (std::ranges::any_of(grants_of(set.denied, command), caller_selected)) return refused;

  auto selected = grants_of(set.allowed, command) | std::views::filter(caller_selected);
  if (selected.empty()) return refused;

  CommandScope scope;
  for (const Grant& grant : selected) {
    if (grant.scope) append(scope, numbered_scope(set, *grant.scope));
  }
  // The module-wide entries are appended once, after the numbered scopes of all selected grants.
  auto module = std::ranges::find(set.module_scopes, module_of(command), &ModuleScope::module);
  if (module != set.module_scopes.end()) append(scope, module->scope);
  return scope;
}

std::expected<void, std::string> check_open_url(const CommandScope& scope, std::string_view url,
                                                std::optional<std::string_view> program) {
  auto matches = [&](const ScopeEntry& entry) { return matches_wildcard(entry.url, url); };
  // An empty allow list refuses every URL.
  if (std::ranges::any_of(scope.allow, matches) && std::ranges::none_of(scope.deny, matches)) return {};
  std::string refusal = "Not allowed to open url " + std::string(url);
  if (program) refusal += " with " + std::string(*program);
  return std::unexpected(std::move(refusal));
}

}  // namespace shell::permissions
