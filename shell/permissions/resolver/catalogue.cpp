/*
 * Turns the module sources read from the catalogue files into the catalogue that resolution and
 * emission use. Each module is built on its own: its commands must be unique, its listed
 * permissions may name only its own commands, and each command gains a generated allow and deny
 * permission before identifiers are checked for uniqueness and sorted. The modules are then
 * checked for unique keys and sorted by key. Default-set members are checked only after that sort,
 * because find_module and has_permission binary-search the sorted vectors.
 */
#include "catalogue.h"

#include <algorithm>
#include <functional>
#include <ranges>
#include <stdexcept>

namespace shell::permissions::resolver {
namespace {

// Gives the identifier form of a snake_case command name, e.g. "set_title" becomes "set-title" for
// "allow-set-title".
std::string kebab(std::string name) {
  std::ranges::replace(name, '_', '-');
  return name;
}

template <typename Range, typename Projection = std::identity>
void require_unique(Range names, const std::string& what, Projection projection = {}) {
  std::vector<std::string> sorted;
  for (const auto& item : names) sorted.push_back(std::invoke(projection, item));
  std::ranges::sort(sorted);
  auto duplicate = std::ranges::adjacent_find(sorted);
  if (duplicate != sorted.end()) throw std::runtime_error("duplicate " + what + " \"" + *duplicate + "\"");
}

void require_commands(const ModuleDef& module, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // A linear search, since commands keep their file order and are never sorted.
    if (std::ranges::find(module.commands, name) == module.commands.end()) {
      throw std::runtime_error("module \"" + module.key + "\" has no command \"" + name + "\"");
    }
  }
}

bool has_permission(const ModuleDef& module, std::string_view identifier) {
  // "default" is accepted for every module because a default set is not stored as a permission;
  // the binary search needs module.permissions sorted by identifier, which build_module ensures.
  return identifier == "default" ||
         std::ranges::binary_search(module.permissions, identifier, {}, &PermissionDef::identifier);
}

void require_default_members(const CatalogueDef& catalogue, const ModuleDef& module) {
  for (const std::string& member : module.default_set) {
    // The last colon splits, so "core:window:default" names module "core:window" and identifier
    // "default"; a member without a colon belongs to this module.
    auto colon = member.rfind(':');
    const ModuleDef& owner = colon == std::string::npos ? module : find_module(catalogue, member.substr(0, colon));
    std::string_view identifier = colon == std::string::npos ? member : std::string_view(member).substr(colon + 1);
    if (!has_permission(owner, identifier)) {
      throw std::runtime_error("default set of \"" + module.key + "\" names unknown permission \"" + member + "\"");
    }
  }
}

ModuleDef build_module(ModuleSource source) {
  ModuleDef module{.key = std::move(source.key),
                   .commands = std::move(source.commands),
                   .default_set = std::move(source.default_set),
                   .permissions = std::move(source.permissions)};
  require_unique(module.commands, "command in \"" + module.key + "\"");
  for (const PermissionDef& permission : module.permissions) {
    require_commands(module, permission.allows);
    require_commands(module, permission.denies);
  }
  for (const std::string& command : module.commands) {
    // The generated pairs are added before the uniqueness check, so a listed permission whose
    // identifier equals a generated one, e.g. "allow-open" beside command "open", is refused as a
    // duplicate.
    module.permissions.push_back({.identifier = "allow-" + kebab(command), .allows = {command}});
    module.permissions.push_back({.identifier = "deny-" + kebab(command), .denies = {command}});
  }
  require_unique(module.permissions, "permission in \"" + module.key + "\"", &PermissionDef::identifier);
  std::ranges::sort(module.permissions, {}, &PermissionDef::identifier);
  return module;
}

}  // namespace

std::string called_as(const std::string& module_key) {
  if (module_key == "core") return "";
  // Drops the five characters of "core:", e.g. "core:path" becomes "plugin:path".
  if (module_key.starts_with("core:")) return "plugin:" + module_key.substr(5);
  return "plugin:" + module_key;
}

CatalogueDef build_catalogue(std::vector<ModuleSource> sources) {
  CatalogueDef catalogue;
  for (ModuleSource& source : sources) catalogue.push_back(build_module(std::move(source)));
  require_unique(catalogue, "module", &ModuleDef::key);
  // Sorting by key is what find_module's lower_bound relies on; default members may name any
  // module, so they are checked only after this.
  std::ranges::sort(catalogue, {}, &ModuleDef::key);
  for (const ModuleDef& module : catalogue) require_default_members(catalogue, module);
  return catalogue;
}

const ModuleDef& find_module(const CatalogueDef& catalogue, std::string_view key) {
  auto found = std::ranges::lower_bound(catalogue, key, {}, &ModuleDef::key);
  // lower_bound yields the first key not less than the one asked for, so equality must still be
  // tested to reject a neighbouring key.
  if (found == catalogue.end() || found->key != key) {
    throw std::runtime_error("unknown permission module \"" + std::string(key) + "\"");
  }
  return *found;
}

}  // namespace shell::permissions::resolver
