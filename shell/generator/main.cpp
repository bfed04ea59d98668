// Build-time tool: writes the compiled-in application context as one C++ source.
//
//   kb_context_gen <app.conf.json> <output.cpp>
//
// The page folder and the package icons are named by the configuration, relative to its folder;
// the default window icon is the first PNG among the package icons.

#include <exception>
#include <iostream>
#include <stdexcept>

#include "context_source.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;
using namespace shell::generator;

fs::path window_icon_path(const AppConfigFile& app, const fs::path& app_folder) {
  for (const std::string& icon : app.config.bundle.icons)
    if (icon.ends_with(".png")) return app_folder / icon;
  throw std::runtime_error("no PNG among the package icons for the default window icon");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kb_context_gen <app.conf.json> <output.cpp>\n";
    return 2;
  }
  try {
    const fs::path config_path = argv[1];
    const fs::path app_folder = config_path.parent_path();
    ContextInputs inputs{read_app_config(read_file(config_path), config_path.string()), {}, {}};
    inputs.page_files = read_page_files(app_folder / inputs.app.config.page_folder);
    inputs.window_icon = decode_rgba(window_icon_path(inputs.app, app_folder));
    write_file(argv[2], context_source(inputs));
  } catch (const std::exception& fault) {
    std::cerr << "kb_context_gen: " << fault.what() << '\n';
    return 1;
  }
  return 0;
}
