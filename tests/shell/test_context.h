#pragma once
// An application context for the shell's tests: the test page in page/, compressed at test time,
// with the policy hash of its script, and a window configured like the application's.

#include "shell/context.h"

#include <string>
#include <string_view>

namespace shell_test {

// The file's bytes from the test page folder.
std::string page_file(std::string_view name);

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string script_hash(std::string_view bytes);

shell::AppContext test_context();

}  // namespace shell_test
