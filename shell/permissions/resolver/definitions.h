#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The build-time model of the permission data: what the catalogue files and a window's grants
// file say, the catalogue built from them, and the resolved set. Malformed data is a fault of
// the build and is thrown as std::runtime_error with a description.
namespace shell::permissions::resolver {

// Scope entries as URL patterns: each stands for the JSON object {"url": <pattern>}.
struct ScopeDef {
  std::vector<std::string> allow = {};
  std::vector<std::string> deny = {};

  bool empty() const { return allow.empty() && deny.empty(); }
  bool operator==(const ScopeDef&) const = default;
};

struct PermissionDef {
  std::string identifier = {};
  std::vector<std::string> allows = {};
  std::vector<std::string> denies = {};
  ScopeDef scope = {};
};

// One catalogue file: a module's commands, the permissions beyond the allow/deny pair that every
// command gets, and the default set.
struct ModuleSource {
  std::string key = {};
  std::vector<std::string> commands = {};
  std::vector<PermissionDef> permissions = {};
  std::vector<std::string> default_set = {};
};

struct ModuleDef {
  std::string key = {};
  std::vector<std::string> commands = {};
  std::vector<std::string> default_set = {};
  std::vector<PermissionDef> permissions = {};  // ordered by identifier
};

using CatalogueDef = std::vector<ModuleDef>;  // ordered by key

struct ContextDef {
  bool remote = false;
  std::string url_pattern = {};  // for remote contexts

  bool operator==(const ContextDef&) const = default;
};

// A reference is "<module key>:<permission identifier>"; a scope given here is the grant's own.
struct GrantEntryDef {
  std::string reference = {};
  ScopeDef scope = {};
};

struct GrantsDef {
  std::string identifier = {};
  ContextDef context = {};
  std::vector<std::string> windows = {};
  std::vector<std::string> web_views = {};
  std::vector<GrantEntryDef> permissions = {};
};

struct GrantDef {
  ContextDef context = {};
  std::vector<std::string> windows = {};
  std::vector<std::string> web_views = {};
  std::optional<std::uint32_t> scope = {};

  bool operator==(const GrantDef&) const = default;
};

struct ResolvedDef {
  std::map<std::string, std::vector<GrantDef>> allowed = {};  // by full command name
  std::map<std::string, std::vector<GrantDef>> denied = {};
  std::map<std::uint32_t, ScopeDef> scopes = {};
  std::map<std::string, ScopeDef> module_scopes = {};  // by the module part of full names
};

// The module part of its full command names: "core:window" -> "plugin:window",
// "dialog" -> "plugin:dialog", the umbrella "core" -> "".
std::string called_as(const std::string& module_key);

}  // namespace shell::permissions::resolver
