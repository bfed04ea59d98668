#pragma once
// The compiled-in application context. Its definitions are generated at build time from
// app.conf.json, the page files in ui/ and the window icon: nothing is read from disk at run time.

#include "shell/context.h"

namespace kestrel_bay {

// The page files, Brotli-compressed, with the script hashes of the security policy.
shell::PageAssets compiled_page_assets();

// Assembles the application context around `assets`. Throws std::runtime_error (an internal
// fault) only if the compiled-in version is not a semantic version.
shell::AppContext compiled_app_context(shell::PageAssets assets);

}  // namespace kestrel_bay
