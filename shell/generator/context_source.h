#pragma once

#include <string>
#include <vector>

#include "app_config.h"
#include "page_files.h"
#include "window_icon.h"

namespace shell::generator {

struct ContextInputs {
  AppConfigFile app;
  std::vector<PageFile> page_files;  // ordered by key
  RgbaImage window_icon;
};

// The C++ source that defines, in namespace kestrel_bay, compiled_page_assets() and
// compiled_app_context() of app_context.h: every setting as a literal, the page files
// Brotli-compressed with their policy hashes, the window icon as raw RGBA.
std::string context_source(const ContextInputs& inputs);

}  // namespace shell::generator
