#pragma once
// The compiled-in application context: everything the shell needs to run an application.
// The build-time generator emits straight-line C++ that fills an AppContext from the application's
// configuration and page files; the shell takes it over when the application is built and only
// reads it afterwards (from any thread: assets are served off the main thread too).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class App;

struct Identity {
  std::string product_name;
  std::string version;     // the text the page API's version query answers
  std::string identifier;  // names the application to the system; also its data folder's name
};

// One window the shell opens when its event loop starts. Sizes are logical units of the content area.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // start page, an asset of PageAssets
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
};

struct CspDirective {
  std::string name;                  // e.g. "img-src"
  std::vector<std::string> sources;  // e.g. "'self'", "https://*.example.com"
};

// The configured content-security policy: directives in their configured order.
struct SecurityConfig {
  std::vector<CspDirective> csp;
};

// Packaging lists: read when the application is built and packaged, not at run time.
struct BundleConfig {
  std::vector<std::string> icons;
  std::vector<std::string> external_tools;
};

struct DeepLinkConfig {
  std::vector<std::string> desktop_schemes;
  std::vector<std::string> mobile_domains;
};

struct PluginsConfig {
  DeepLinkConfig deep_link;
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool page_api = false;  // inject AppContext::page_api_scripts into every page
  std::string page_folder;
  BundleConfig bundle;
  PluginsConfig plugins;
};

// The page files, stored Brotli-compressed, and the policy hashes the build step computed from them.
// The compressed bytes are not copied: they must outlive the context (static storage in generated code).
class PageAssets {
 public:
  struct Asset {
    std::string key;  // exact, case-sensitive, with the leading "/": "/index.html"
    std::span<const std::uint8_t> brotli;
  };

  PageAssets() = default;
  PageAssets(std::vector<Asset> assets, std::vector<std::string> global_hashes,
             std::map<std::string, std::vector<std::string>, std::less<>> page_hashes);

  // Nothing to prepare: the files are compiled in.
  void prepare(const App&) const {}
  // The uncompressed bytes, decompressed anew on each call; nothing for a key not in the table.
  std::optional<std::string> get(std::string_view key) const;
  const std::vector<Asset>& list() const { return assets_; }
  // The global hashes followed by the page's own list (empty for keys not in the table).
  std::vector<std::string> policy_hashes(std::string_view page_key) const;

 private:
  std::vector<Asset> assets_;
  std::vector<std::string> global_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes_;
};

// A semantic version: three numbers separated by ".", then an optional part after "-" and an
// optional part after "+".
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Parses a compiled-in version text. A text that is not a semantic version is an internal fault:
// throws std::runtime_error carrying the parser's error.
SemVer parse_package_version(std::string_view text);

// Uncompressed 8-bit RGBA pixels, four bytes a pixel, rows top to bottom.
struct Icon {
  std::span<const std::uint8_t> rgba;  // static storage, like the assets
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Resolved permissions of the windows; defined by the permission check.
struct PermissionState;

struct AppContext {
  Config config;
  PageAssets assets;
  PackageInfo package;
  std::shared_ptr<const PermissionState> permissions;
  std::optional<Icon> app_icon;
  std::optional<Icon> default_window_icon;
  // The global page API: the shell's core script (shell::core_page_api_script()) first, then the
  // plug-ins' API scripts; injected before the page's own script when config.page_api is on.
  std::vector<std::string> page_api_scripts;
};

}  // namespace shell
