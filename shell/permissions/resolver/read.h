#pragma once

#include <string>
#include <string_view>

#include "definitions.h"

// The JSON forms of the permission data; unknown keys are faults, so a misspelt key cannot
// silently drop a permission.
//
// Catalogue file (one module):
//   {"key": "core:window" | "dialog" | "core",
//    "commands": ["inner_size", ...],                                   optional
//    "permissions": [{"identifier": "allow-ask", "allow": ["message"], optional, beyond the
//                     "deny": [...], "scope": {"allow": [{"url": "mailto:*"}], "deny": [...]}}],
//                                                                       allow/deny pairs
//    "default": ["allow-inner-size", "core:window:default", ...]}
//
// Grants file (one window):
//   {"identifier": "main",
//    "windows": ["main"], "webViews": [...],                            webViews optional
//    "context": "local" | {"remote": "https://*.example.org/*"},
//    "permissions": ["core:default", {"identifier": "opener:allow-open-url",
//                                     "scope": {"allow": [{"url": "https://t.me/*"}]}}]}
namespace shell::permissions::resolver {

// `name` prefixes the fault texts.
ModuleSource read_module_source(std::string_view json, const std::string& name);
GrantsDef read_grants(std::string_view json, const std::string& name);

}  // namespace shell::permissions::resolver
