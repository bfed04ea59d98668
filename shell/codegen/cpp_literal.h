#pragma once

#include <string>
#include <string_view>

namespace shell::codegen {

// The bytes as one C++ string literal (adjacent pieces over several lines when long), exact for
// any bytes: the compiled literal holds `bytes` followed by the terminating NUL.
std::string string_literal(std::string_view bytes);

}  // namespace shell::codegen
