#include "app_config.h"

#include <stdexcept>
#include <type_traits>

#include "platform/json_reader.h"
#include "platform/json_values.h"

namespace shell::generator {
namespace {

using platform::json::Fault;
using platform::json::Kind;

class ConfigReader {
 public:
  ConfigReader(std::string_view json, std::string_view path) : reader_(json), path_(path) {}

  template <class T>
  T check(platform::json::Result<T> result) {
    if (!result) fail(result.error());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
  }

  [[noreturn]] void fail(const Fault& fault) {
    throw std::runtime_error(path_ + ": " + reader_.message(fault));
  }

  void expect(Kind kind, std::string_view expected) {
    if (check(reader_.peek()) != kind) fail(reader_.invalid_type(expected));
  }

  // Calls `member(key)` for each key, with the reader at the member's value; `member` reads
  // the value and tells whether it knows the key.
  template <class Member>
  void object(Member&& member) {
    expect(Kind::object, "an object");
    check(reader_.begin_object());
    while (auto key = check(reader_.next_key())) {
      const std::string name(*key);  // the view dies when the value is read
      if (!member(name)) fail(reader_.fault("unknown key `" + name + "`"));
    }
    check(reader_.end_object());
  }

  template <class Element>
  void array(Element&& element) {
    expect(Kind::array, "an array");
    check(reader_.begin_array());
    while (check(reader_.next_element())) element();
    check(reader_.end_array());
  }

  std::string string() { return check(platform::json::read_string(reader_)); }

  std::vector<std::string> strings() {
    std::vector<std::string> list;
    array([&] { list.push_back(string()); });
    return list;
  }

  double number() { return check(platform::json::read_f64(reader_)); }

  bool boolean() {
    expect(Kind::boolean, "a boolean");
    return check(reader_.boolean());
  }

  void finish() { check(reader_.finish()); }

 private:
  platform::json::Reader reader_;
  std::string path_;
};

WindowConfig read_window(ConfigReader& in) {
  WindowConfig window;
  in.object([&](std::string_view key) {
    if (key == "label") window.label = in.string();
    else if (key == "url") window.url = in.string();
    else if (key == "title") window.title = in.string();
    else if (key == "width") window.width = in.number();
    else if (key == "height") window.height = in.number();
    else if (key == "minWidth") window.min_width = in.number();
    else if (key == "minHeight") window.min_height = in.number();
    else if (key == "resizable") window.resizable = in.boolean();
    else return false;
    return true;
  });
  return window;
}

CspDirective read_directive(ConfigReader& in) {
  CspDirective directive;
  in.object([&](std::string_view key) {
    if (key == "directive") directive.name = in.string();
    else if (key == "sources") directive.sources = in.strings();
    else return false;
    return true;
  });
  return directive;
}

SecurityConfig read_security(ConfigReader& in) {
  SecurityConfig security;
  in.object([&](std::string_view key) {
    if (key != "contentSecurityPolicy") return false;
    in.array([&] { security.csp.push_back(read_directive(in)); });
    return true;
  });
  return security;
}

BundleConfig read_bundle(ConfigReader& in) {
  BundleConfig bundle;
  in.object([&](std::string_view key) {
    if (key == "icons") bundle.icons = in.strings();
    else if (key == "externalTools") bundle.external_tools = in.strings();
    else return false;
    return true;
  });
  return bundle;
}

PluginsConfig read_plugins(ConfigReader& in) {
  PluginsConfig plugins;
  in.object([&](std::string_view key) {
    if (key != "deepLink") return false;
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
  ConfigReader in(json, path);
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
  in.finish();
  return file;
}

}  // namespace shell::generator
