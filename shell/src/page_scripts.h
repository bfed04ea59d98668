#pragma once

#include <string>
#include <string_view>

namespace shell::detail {

// The page's side of the command bridge, presenting `invoke_key` with every call.
std::string bridge_script(std::string_view invoke_key);

}  // namespace shell::detail
