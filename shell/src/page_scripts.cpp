/*
 * Provides the page-side scripts: the bridge script with the invoke key written into it, and the
 * core page API script unchanged.
 */
#include "page_scripts.h"

#include "shell/page_api.h"

#include <string>

namespace shell {
namespace detail {

extern const std::string_view bridge_js;
extern const std::string_view core_js;

std::string bridge_script(std::string_view invoke_key) {
  static constexpr std::string_view placeholder = "@INVOKE_KEY@";
  std::string script(bridge_js);
  // Only the first occurrence of the placeholder is replaced.
  script.replace(script.find(placeholder), placeholder.size(), invoke_key);
  return script;
}

}  // namespace detail

std::string_view core_page_api_script() { return detail::core_js; }

}  // namespace shell
