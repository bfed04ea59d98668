// Prints the tools folder that the engine works out for this executable.
#include "ytdlp/tool_command.h"

#include <cstdio>

int main() {
  const std::string& folder = kestrel_bay::ytdlp::tools_dir();
  std::fwrite(folder.data(), 1, folder.size(), stdout);
  return 0;
}
