#pragma once
// The seam to the window system. Today's only backend is GTK 4 with WebKitGTK (gtk/).

#include "runtime.h"

#include <expected>
#include <memory>
#include <string>

namespace shell::detail {

class Backend {
 public:
  virtual ~Backend() = default;
  // Runs the main loop; the configured windows open when it starts. Returns the exit code.
  virtual int run() = 0;
};

// Connects to the window system; its error is the shell's description of what failed.
std::expected<std::unique_ptr<Backend>, std::string> create_backend(std::shared_ptr<Runtime> runtime);

}  // namespace shell::detail
