#pragma once

#include <span>
#include <string_view>

// The shell's permission catalogue: every permission that a page could be granted, for the core
// modules and the plug-ins. Generated at build time from shell/permissions/catalogue/*.json;
// nothing in the running application needs to read it, the check uses the resolved set only.
//
// Full command names, as the page calls them and as the resolved set keys them, are
// "plugin:<module>|<command>" for the core modules and the plug-ins alike:
//   core modules  app, event, image, menu, path, resources, tray, webview, window
//                 e.g. "plugin:window|set_title", "plugin:path|resolve_directory"
//   plug-ins      deep_link, dialog, opener
//                 e.g. "plugin:dialog|open", "plugin:opener|open_url"
// Module and command names are snake_case; "|" never occurs inside them. The application's own
// commands have no such prefix and are never looked up here.
namespace shell::permissions {

// One scope entry: a JSON object whose one member "url" holds a URL pattern ("*" = any run).
struct ScopeEntry {
  std::string_view url = {};
};

struct Scope {
  std::span<const ScopeEntry> allow = {};
  std::span<const ScopeEntry> deny = {};
};

// Commands are named within the permission's module. Apart from the dialog's message/ask/confirm
// triple and the opener's default-URL permission, each permission allows or denies one command.
struct Permission {
  std::string_view identifier = {};  // "allow-set-title", "deny-set-title", "allow-default-urls"
  std::span<const std::string_view> allows = {};
  std::span<const std::string_view> denies = {};
  Scope scope = {};
};

// Members are identifiers of the same module, or full references "<module key>:<identifier>"
// (the umbrella's members name the core modules' default sets that way).
struct DefaultSet {
  std::string_view identifier = {};   // "default" in every module
  std::string_view description = {};  // empty in every module
  std::span<const std::string_view> permissions = {};
};

struct ModuleEntry {
  std::string_view key = {};        // "core" (the umbrella), "core:<module>" or "<plugin>"
  std::string_view called_as = {};  // "plugin:<module>" or "plugin:<plugin>"; empty for the umbrella
  std::span<const std::string_view> commands = {};
  DefaultSet default_set = {};
  std::span<const Permission> permissions = {};  // ordered by identifier, byte order
};

// Ordered by key, byte order: "core", "core:app", ..., "core:window", "deep_link", "dialog",
// "opener".
std::span<const ModuleEntry> catalogue();

}  // namespace shell::permissions
