/*
 * Builds the application context the shell tests share. It reads the test page files from the
 * source tree and adds two small HTML pages, one for the ".html" fallback and one for the folder
 * fallback. Every page is Brotli-compressed into storage that lasts for the process. The context
 * registers the SHA-256 policy hash of the page script. Its window, CSP and identity are
 * configured the way the tests expect. The permissions are the main window's plus three commands
 * of the greeter plug-in.
 */
#include "test_context.h"

#include "shell/page_api.h"
#include "shell/permissions/state.h"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace shell_test {
namespace {

std::vector<std::uint8_t> brotli(std::string_view bytes) {
  // The buffer is sized for the worst case; compression writes the real size back into size, and
  // the resize trims to it.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// The page assets reference their compressed bytes; these live as long as the process, like the
// compiled-in bytes of an application.
const std::vector<std::uint8_t>& compressed_for_good(std::string_view bytes) {
  // The store is allocated once and never freed, so no destructor runs at exit and the returned
  // references stay valid. Each vector sits behind a unique_ptr, so its address does not move when
  // the store grows.
  static auto& store = *new std::vector<std::unique_ptr<std::vector<std::uint8_t>>>();
  store.push_back(std::make_unique<std::vector<std::uint8_t>>(brotli(bytes)));
  return *store.back();
}

// The application's grants for the window "main", plus the test plug-in's commands.
std::shared_ptr<const shell::PermissionState> test_permissions() {
  using namespace shell::permissions;
  // These arrays are static because the grants keep views into them, so the views must outlive
  // every context.
  static const std::string_view main_window[] = {"main"};
  static const Grant local_main[] = {{.context = {}, .windows = main_window}};
  static const std::vector<CommandGrants> allowed = [] {
    // Starts from the main window's allowed commands and adds the three greeter commands. Each is
    // granted to window "main" with an empty context.
    std::vector<CommandGrants> all(main_window_permissions().allowed.begin(), main_window_permissions().allowed.end());
    for (std::string_view command : {"plugin:greeter|hello", "plugin:greeter|nothing", "plugin:greeter|secret"})
      all.push_back({command, local_main});
    // The combined list is kept sorted by command name.
    std::ranges::sort(all, {}, &CommandGrants::command);
    return all;
  }();
  auto state = main_window_permission_state();
  // Only the resolved allowed list is replaced; the rest of the main window state is kept.
  state.resolved.allowed = allowed;
  return std::make_shared<const shell::PermissionState>(state);
}

}  // namespace

std::string page_file(std::string_view name) {
  // Paths are relative to KB_SOURCE_DIR. Binary mode keeps the bytes exact, which the script hash
  // depends on.
  std::ifstream in(std::string(KB_SOURCE_DIR) + "/tests/shell/page/" + std::string(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing test page file " + std::string(name));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string script_hash(std::string_view bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // gssize is signed, so the size is cast.
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  // A SHA-256 digest is 32 bytes; length is set to the buffer size before the call and reports the
  // digest length after it.
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string hash = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return hash;
}

shell::AppContext test_context() {
  shell::AppContext context;
  auto& config = context.config;
  config.identity = {"Shell Test", "0.7.1", "com.local.kestrelbay.shelltest"};
  // The content size and minimum that the window-size test expects come from these values.
  config.windows.push_back({.label = "main",
                            .url = "index.html",
                            .title = "Shell Test",
                            .width = 1320,
                            .height = 780,
                            .min_width = 1260,
                            .min_height = 660});
  // The serving test expects these directives, in this order, in the page policy string.
  config.security.csp = {{"default-src", {"'self'"}},
                         {"img-src", {"'self'", "https://*.images.test"}},
                         {"connect-src", {"ipc:", "http://cmd.localhost"}}};
  config.page_api = true;
  config.page_folder = "page";

  // Beside the three page files: a page for the ".html" fallback and one for the folder fallback.
  const std::string about = "<!DOCTYPE html><title>About</title><p>about</p>";
  const std::string docs = "<!DOCTYPE html><title>Docs</title><p>docs</p>";
  std::vector<shell::PageAssets::Asset> assets;
  for (const auto& [key, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"/about.html", about},
                                                        {"/app.js", page_file("app.js")},
                                                        {"/docs/index.html", docs},
                                                        {"/index.html", page_file("index.html")},
                                                        {"/styles.css", page_file("styles.css")}})
    assets.push_back({key, compressed_for_good(bytes)});
  // One global hash, for app.js. "/index.html" has an entry with no hashes of its own.
  context.assets = shell::PageAssets(std::move(assets), {script_hash(page_file("app.js"))}, {{"/index.html", {}}});

  context.package = {"Shell Test", shell::parse_package_version("0.7.1"), "", "", "shell-test"};
  context.permissions = test_permissions();
  context.page_api_scripts = {std::string(shell::core_page_api_script())};
  return context;
}

}  // namespace shell_test
