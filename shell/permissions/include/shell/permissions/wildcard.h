#pragma once

#include <string_view>

namespace shell::permissions {

// Whether the whole text matches the pattern, where "*" stands for any run of bytes (also none)
// and every other byte stands for itself.
bool matches_wildcard(std::string_view pattern, std::string_view text);

}  // namespace shell::permissions
