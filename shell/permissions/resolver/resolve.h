#pragma once

#include "definitions.h"

namespace shell::permissions::resolver {

// Resolves one window's grants against the catalogue. Each grant entry expands to permissions
// (a default set to its members, recursively); each allowed or denied command gets one grant with
// the window's context and label patterns. A permission that names commands takes a numbered
// scope when it or the entry brings scope entries; one that names no command adds its scope
// entries to the module-wide scope of its module.
ResolvedDef resolve(const CatalogueDef& catalogue, const GrantsDef& grants);

}  // namespace shell::permissions::resolver
