/*
 * Delivers bridge callbacks into a WebKit view by calling the page's run function with `callback`
 * and `json` passed as named arguments.
 */
#include "web_page.h"

namespace shell::gtk {

WebPage::WebPage(std::string label, WebKitWebView* view) : label_(std::move(label)), view_(view) {}

void WebPage::run_callback(std::uint32_t callback, std::string_view json) {
  // After forget_view, callbacks are dropped silently.
  if (!view_) return;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "callback", g_variant_new_uint32(callback));
  // The JSON goes in as a string argument and is parsed in the page, so it is never spliced into
  // script source.
  g_variant_builder_add(&arguments, "{sv}", "json", g_variant_new_take_string(g_strndup(json.data(), json.size())));
  static constexpr char body[] = "window.__SHELL_IPC__?.run(callback, JSON.parse(json));";
  webkit_web_view_call_async_javascript_function(view_, body, -1, g_variant_builder_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

}  // namespace shell::gtk
