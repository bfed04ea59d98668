#pragma once

#include <span>

#include "shell/permissions/catalogue.h"
#include "shell/permissions/resolved_set.h"

namespace shell {

// The permission state that the application context carries: the catalogue it was resolved
// from (kept, never read by the check) and the main window's resolved set.
struct PermissionState {
  std::span<const permissions::ModuleEntry> catalogue = {};
  permissions::ResolvedSet resolved = {};
};

namespace permissions {

inline PermissionState main_window_permission_state() { return {catalogue(), main_window_permissions()}; }

}  // namespace permissions
}  // namespace shell
