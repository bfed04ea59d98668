#pragma once

#include <string>
#include <string_view>

#include "shell/context.h"

namespace shell::generator {

// app.conf.json as read: the shell's configuration record and the package name, which the
// shell keeps in the package information rather than in the configuration.
struct AppConfigFile {
  Config config;
  std::string package_name;
};

// Reads the configuration file's bytes; `path` only names the file in errors. A key the file
// does not set keeps the shell's default; an unknown key is an error, so that a misspelt setting
// cannot vanish silently. Throws std::runtime_error with the reader's text and position.
AppConfigFile read_app_config(std::string_view json, std::string_view path);

}  // namespace shell::generator
