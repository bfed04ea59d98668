// Build-time tool: reads the permission catalogue and one window's grants, resolves them and
// writes both as C++ tables.
//
//   kb_permissions_resolve <catalogue.cpp> <resolved.cpp> <function> <grants.json> <module.json>...

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue.h"
#include "emit.h"
#include "read.h"
#include "resolve.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Checked after the copy, so a file that could not be opened or read is reported by its path.
  if (!in) throw std::runtime_error(path + ": cannot read");
  return bytes.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Flushing makes a failed write surface here as a fault, instead of being lost when the stream
  // is destroyed.
  if (!out.flush()) throw std::runtime_error(path + ": cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace shell::permissions::resolver;
  // Five fixed arguments and at least one module file are needed; status 2 marks wrong usage,
  // apart from status 1 for faults.
  if (argc < 6) {
    std::cerr << "usage: kb_permissions_resolve <catalogue.cpp> <resolved.cpp> <function> <grants.json> "
                 "<module.json>...\n";
    return 2;
  }
  try {
    std::vector<ModuleSource> sources;
    // Module files start at the sixth argument; each path is passed along to prefix that file's
    // fault texts.
    for (int i = 5; i < argc; ++i) sources.push_back(read_module_source(read_file(argv[i]), argv[i]));
    CatalogueDef catalogue = build_catalogue(std::move(sources));
    ResolvedDef resolved = resolve(catalogue, read_grants(read_file(argv[4]), argv[4]));
    // Nothing is written unless reading, building and resolving have all succeeded.
    write_file(argv[1], emit_catalogue(catalogue));
    write_file(argv[2], emit_resolved(resolved, argv[3]));
  } catch (const std::exception& fault) {
    // A fault from any step ends the run with its text and status 1.
    std::cerr << "kb_permissions_resolve: " << fault.what() << '\n';
    return 1;
  }
  return 0;
}
