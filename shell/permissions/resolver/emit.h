#pragma once

#include <string>
#include <string_view>

#include "definitions.h"

// C++ sources holding the permission data as constant tables (types of
// shell/permissions/catalogue.h and resolved_set.h); equal arrays are written once.
namespace shell::permissions::resolver {

// Defines shell::permissions::catalogue().
std::string emit_catalogue(const CatalogueDef& catalogue);

// Defines `const ResolvedSet& shell::permissions::<function>()`.
std::string emit_resolved(const ResolvedDef& resolved, std::string_view function);

}  // namespace shell::permissions::resolver
