#pragma once

#include <string_view>
#include <vector>

#include "definitions.h"

namespace shell::permissions::resolver {

// Every command gets "allow-<command>" and "deny-<command>" (underscores turned into hyphens)
// beside the module's own further permissions. Checks that names are unique and that every
// command and default-set member that is named exists.
CatalogueDef build_catalogue(std::vector<ModuleSource> sources);

const ModuleDef& find_module(const CatalogueDef& catalogue, std::string_view key);

}  // namespace shell::permissions::resolver
