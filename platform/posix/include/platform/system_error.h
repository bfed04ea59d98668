#pragma once

#include <string>
#include <system_error>

namespace platform::posix {

// The system's description of an error number, then " (os error N)",
// e.g. "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// The same form for an error code of the system; other codes give their own message.
std::string error_text(const std::error_code& error);

}  // namespace platform::posix
