#pragma once
// Which plug-in commands a page may call: those its window's resolved permissions grant.

#include "shell/command.h"

#include <expected>
#include <string>

namespace kestrel_bay {

// The shell asks this for every call of a core-module or plug-in command, never for the
// application's own commands. Refused with "Command <name> not allowed by ACL".
std::expected<void, std::string> check_page_call(const shell::CommandCall& call);

}  // namespace kestrel_bay
