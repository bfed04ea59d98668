/*
 * Reads an app configuration JSON document into an AppConfigFile. Each reader below handles one
 * object by passing JsonDocument::object a lambda. The lambda reads the value of each key it knows
 * and returns false for any other, which makes an unknown key throw. Nested objects and arrays are
 * read by calling the matching reader inside that lambda, so the document is read in one pass, in
 * order. Absent keys leave their fields at default values.
 */
#include "app_config.h"

#include "json_document.h"

namespace shell::generator {
namespace {

using codegen::JsonDocument;

WindowConfig read_window(JsonDocument& in) {
  WindowConfig window;
  in.object([&](std::string_view key) {
    // A repeated key is read again, and its last value wins.
    if (key == "label") window.label = in.string();
    else if (key == "url") window.url = in.string();
    else if (key == "title") window.title = in.string();
    else if (key == "width") window.width = in.number();
    else if (key == "height") window.height = in.number();
    else if (key == "minWidth") window.min_width = in.number();
    else if (key == "minHeight") window.min_height = in.number();
    else if (key == "resizable") window.resizable = in.boolean();
    else return false;
    // Every accepted key must have its value read here, or the reader would take that value as the
    // next key.
    return true;
  });
  return window;
}

CspDirective read_directive(JsonDocument& in) {
  CspDirective directive;
  in.object([&](std::string_view key) {
    if (key == "directive") directive.name = in.string();
    else if (key == "sources") directive.sources = in.strings();
    else return false;
    return true;
  });
  return directive;
}

SecurityConfig read_security(JsonDocument& in) {
  SecurityConfig security;
  in.object([&](std::string_view key) {
    if (key != "contentSecurityPolicy") return false;
    // Each array element is one directive object, and a repeated key appends to the same list.
    in.array([&] { security.csp.push_back(read_directive(in)); });
    return true;
  });
  return security;
}

BundleConfig read_bundle(JsonDocument& in) {
  BundleConfig bundle;
  in.object([&](std::string_view key) {
    if (key == "icons") bundle.icons = in.strings();
    else if (key == "externalTools") bundle.external_tools = in.strings();
    else return false;
    return true;
  });
  return bundle;
}

PluginsConfig read_plugins(JsonDocument& in) {
  PluginsConfig plugins;
  in.object([&](std::string_view key) {
    if (key != "deepLink") return false;
    // deepLink is an object with its own keys, and unknown keys inside it throw too.
    in.object([&](std::string_view deep_link_key) {
      if (deep_link_key == "desktopSchemes") plugins.deep_link.desktop_schemes = in.strings();
      else if (deep_link_key == "mobileDomains") plugins.deep_link.mobile_domains = in.strings();
      else return false;
      return true;
    });
    return true;
  });
  return plugins;
}

}  // namespace

AppConfigFile read_app_config(std::string_view json, std::string_view path) {
  // path only names the document in error messages.
  JsonDocument in(json, std::string(path));
  AppConfigFile file;
  Config& config = file.config;
  in.object([&](std::string_view key) {
    if (key == "productName") config.identity.product_name = in.string();
    else if (key == "version") config.identity.version = in.string();
    else if (key == "bundleId") config.identity.identifier = in.string();
    else if (key == "packageName") file.package_name = in.string();
    else if (key == "windows") in.array([&] { config.windows.push_back(read_window(in)); });
    else if (key == "security") config.security = read_security(in);
    else if (key == "pageApi") config.page_api = in.boolean();
    else if (key == "pageFolder") config.page_folder = in.string();
    else if (key == "bundle") config.bundle = read_bundle(in);
    else if (key == "plugins") config.plugins = read_plugins(in);
    else return false;
    return true;
  });
  // Text after the root object is a fault.
  in.finish();
  return file;
}

}  // namespace shell::generator
