#pragma once

#include <string>

namespace platform::files::detail {

// How many random names are drawn before giving up on finding a free one.
inline constexpr int max_name_attempts = 65536;

// ".tmp" and six random ASCII letters or digits: a hidden name unlikely to be taken.
std::string random_name();

}  // namespace platform::files::detail
