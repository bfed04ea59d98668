#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shell/permissions/catalogue.h"

// A window's grants resolved against the catalogue at build time: for each full command name
// (see catalogue.h) the grants that let a caller use it. Read-only; nothing is parsed at run time.
namespace shell::permissions {

struct ExecutionContext {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string_view url_pattern = {};  // the page addresses a remote grant covers; empty for local
};

struct Grant {
  ExecutionContext context = {};
  std::span<const std::string_view> windows = {};    // wildcard patterns for the window label
  std::span<const std::string_view> web_views = {};  // wildcard patterns for the web-view label
  std::optional<std::uint32_t> scope = {};           // number of an entry of ResolvedSet::scopes
};

struct CommandGrants {
  std::string_view command = {};  // full name
  std::span<const Grant> grants = {};
};

struct NumberedScope {
  std::uint32_t number = {};
  Scope scope = {};
};

struct ModuleScope {
  std::string_view module = {};  // the module part of full names: "plugin:window", "plugin:opener"
  Scope scope = {};
};

struct ResolvedSet {
  std::span<const CommandGrants> allowed = {};      // ordered by full name, byte order
  std::span<const CommandGrants> denied = {};       // ordered by full name, byte order
  std::span<const NumberedScope> scopes = {};       // ordered by number
  std::span<const ModuleScope> module_scopes = {};  // ordered by module
};

// The grants of the window "main" (app/permissions/main.json).
const ResolvedSet& main_window_permissions();

}  // namespace shell::permissions
