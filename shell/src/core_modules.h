#pragma once
// The shell's own modules, reached like plug-ins: "plugin:app|…", "plugin:path|…", "plugin:event|…".

#include "shell/app.h"

#include <memory>
#include <vector>

namespace shell::detail {

struct Runtime;

std::vector<std::unique_ptr<Plugin>> core_modules(Runtime& runtime);

}  // namespace shell::detail
