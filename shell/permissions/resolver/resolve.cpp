/*
 * Resolves one window's grants file against the built catalogue. Each grant entry is expanded into
 * the concrete permissions it reaches, following default sets recursively, and each permission's
 * own scope is joined with the entry's scope. A permission that allows or denies commands becomes
 * a GrantDef under each full command name, with any joined scope stored under a new number. A
 * permission that names no command adds its scope to its module's module-wide scope instead.
 */
#include "resolve.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string_view>

#include "catalogue.h"

namespace shell::permissions::resolver {
namespace {

struct Expanded {
  // Points into the catalogue passed to resolve; the pointers are used only while that call runs.
  const ModuleDef* module;
  const PermissionDef* permission;
};

std::pair<std::string_view, std::string_view> split_reference(std::string_view reference) {
  // The last colon splits, so "core:window:allow-set-title" gives module "core:window" and
  // identifier "allow-set-title", and "core:default" gives "core" and "default".
  auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) {
    throw std::runtime_error("permission reference \"" + std::string(reference) + "\" names no module");
  }
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

const PermissionDef& find_permission(const ModuleDef& module, std::string_view identifier) {
  auto found = std::ranges::lower_bound(module.permissions, identifier, {}, &PermissionDef::identifier);
  if (found == module.permissions.end() || found->identifier != identifier) {
    throw std::runtime_error("module \"" + module.key + "\" has no permission \"" + std::string(identifier) + "\"");
  }
  return *found;
}

// Visits each permission once, so a default set reached twice (or in a cycle) adds nothing.
void expand(const CatalogueDef& catalogue, const std::string& reference, std::set<std::string>& seen,
            std::vector<Expanded>& into) {
  // The seen set is new for each grant entry, so a permission reached from two entries is expanded
  // twice; add_grant then drops the repeated grant.
  if (!seen.insert(reference).second) return;
  auto [key, identifier] = split_reference(reference);
  const ModuleDef& module = find_module(catalogue, key);
  if (identifier != "default") {
    into.push_back({&module, &find_permission(module, identifier)});
    return;
  }
  for (const std::string& member : module.default_set) {
    // A member without a colon is relative to its module, e.g. "allow-open" in "dialog" becomes
    // "dialog:allow-open".
    expand(catalogue, member.contains(':') ? member : module.key + ":" + member, seen, into);
  }
}

void append(ScopeDef& into, const ScopeDef& scope) {
  into.allow.insert(into.allow.end(), scope.allow.begin(), scope.allow.end());
  into.deny.insert(into.deny.end(), scope.deny.begin(), scope.deny.end());
}

void add_grant(std::vector<GrantDef>& grants, GrantDef grant) {
  if (std::ranges::find(grants, grant) == grants.end()) grants.push_back(std::move(grant));
}

}  // namespace

ResolvedDef resolve(const CatalogueDef& catalogue, const GrantsDef& grants) {
  ResolvedDef resolved;
  for (const GrantEntryDef& entry : grants.permissions) {
    std::set<std::string> seen;
    std::vector<Expanded> permissions;
    expand(catalogue, entry.reference, seen, permissions);
    for (const auto& [module, permission] : permissions) {
      ScopeDef scope = permission->scope;
      append(scope, entry.scope);
      if (permission->allows.empty() && permission->denies.empty()) {
        // The module-wide scope is keyed by the module part of full names; for the umbrella "core"
        // that key is "".
        if (!scope.empty()) append(resolved.module_scopes[called_as(module->key)], scope);
        continue;
      }
      GrantDef grant{.context = grants.context, .windows = grants.windows, .web_views = grants.web_views};
      if (!scope.empty()) {
        // scopes grows only here, so numbers start at 1 and rise by one for each scoped
        // permission; equal scopes still get separate numbers.
        grant.scope = static_cast<std::uint32_t>(resolved.scopes.size() + 1);
        resolved.scopes.emplace(*grant.scope, std::move(scope));
      }
      // E.g. module "core:window" and command "set_title" give "plugin:window|set_title".
      std::string prefix = called_as(module->key) + "|";
      // The same grant, with its scope number if any, goes under every command the permission
      // names; identical grants already listed for a command are skipped.
      for (const std::string& command : permission->allows) add_grant(resolved.allowed[prefix + command], grant);
      for (const std::string& command : permission->denies) add_grant(resolved.denied[prefix + command], grant);
    }
  }
  return resolved;
}

}  // namespace shell::permissions::resolver
