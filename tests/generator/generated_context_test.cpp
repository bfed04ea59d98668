/*
 * Checks the compiled app context built into the test program against the sources it came from:
 * settings, security policy, package information, brotli-compressed page assets, the script hash,
 * the decoded window icon and the page API scripts. One AppContext is built for the whole suite
 * and shared by every test. Helpers decode assets and recompute the script digest on their own. A
 * last test checks that the page document itself fits the served policy.
 */
#include <brotli/decode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "app_context.h"
#include "files.h"
#include "shell/page_api.h"
#include "shell/plugins.h"
#include "window_icon.h"

namespace {

namespace fs = std::filesystem;
using shell::generator::read_file;

const fs::path source_dir = KB_SOURCE_DIR;

class GeneratedContext : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built once here and deleted in TearDownTestSuite, so every test reads the same context
    // object.
    context_ = new shell::AppContext(kestrel_bay::compiled_app_context(kestrel_bay::compiled_page_assets()));
  }
  static void TearDownTestSuite() { delete context_; }
  static const shell::AppContext& context() { return *context_; }

 private:
  static inline shell::AppContext* context_ = nullptr;
};

// The buffer is sized to the known uncompressed length, and the decoder writes the real length
// back into size. Trimming to that length makes a short result show up as a mismatch rather than
// as trailing zeros.
std::string brotli_decode(std::span<const std::uint8_t> compressed, std::size_t expected_size) {
  std::string out(expected_size, '\0');
  std::size_t size = out.size();
  const auto result =
      BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, reinterpret_cast<std::uint8_t*>(out.data()));
  EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  return out;
}

// Computed here rather than by the generator's own helper, so that both must agree.
std::string expected_script_hash(const std::string& script) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256), g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
  // A SHA-256 digest is 32 bytes and its base64 text is 44 characters. With the sha256- prefix and
  // both quotes the token is 53 characters, as the test checks.
  guint8 digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &size);
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest, size), g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

// Joins directives with a semicolon and space, and each source with a single space, giving one
// string to compare.
std::string policy_text(const shell::SecurityConfig& security) {
  std::string text;
  for (const auto& directive : security.csp) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) text += " " + source;
  }
  return text;
}

TEST_F(GeneratedContext, CarriesTheConfiguredSettings) {
  const shell::Config& config = context().config;
  EXPECT_EQ(config.identity.product_name, "Kestrel Bay");
  EXPECT_EQ(config.identity.version, "1.2026.320");
  EXPECT_EQ(config.identity.identifier, "com.local.kestrelbay");

  ASSERT_EQ(config.windows.size(), 1u);
  const shell::WindowConfig& window = config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Kestrel Bay");
  EXPECT_EQ(window.width, 1320);
  EXPECT_EQ(window.height, 780);
  EXPECT_EQ(window.min_width, 1260);
  EXPECT_EQ(window.min_height, 660);
  EXPECT_TRUE(window.resizable);

  EXPECT_TRUE(config.page_api);
  EXPECT_EQ(config.page_folder, "../ui");
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/icon.icns", "icons/icon.png"}));
  EXPECT_EQ(config.bundle.external_tools,
            (std::vector<std::string>{"binaries/yt-dlp", "binaries/ffmpeg", "binaries/deno"}));
  EXPECT_EQ(config.plugins.deep_link.desktop_schemes, std::vector<std::string>{"kestrel-bay"});
  EXPECT_TRUE(config.plugins.deep_link.mobile_domains.empty());
}

TEST_F(GeneratedContext, PolicyIsTheThreeDirectivesInOrder) {
  const std::string policy = policy_text(context().config.security);
  EXPECT_EQ(policy, "default-src 'self'; img-src 'self' https://*.ytimg.com; connect-src ipc: http://cmd.localhost");
  // 93 is the length of that exact string, so nothing extra can be appended.
  EXPECT_EQ(policy.size(), 93u);
}

TEST_F(GeneratedContext, PackageInformationParsesTheVersion) {
  const shell::PackageInfo& package = context().package;
  EXPECT_EQ(package.name, "Kestrel Bay");
  EXPECT_EQ(package.version, (shell::SemVer{1, 2026, 320, "", ""}));
  EXPECT_EQ(package.authors, "");
  EXPECT_EQ(package.description, "");
  EXPECT_EQ(package.package_name, "kestrel-bay");
}

TEST_F(GeneratedContext, AssetsDecompressToThePageFiles) {
  const auto& assets = context().assets.list();
  std::vector<std::string> keys;
  for (const auto& asset : assets) keys.push_back(asset.key);
  // Keys are the page file names with a leading slash, in name order.
  EXPECT_EQ(keys, (std::vector<std::string>{"/app.js", "/index.html", "/styles.css"}));

  for (const auto& asset : assets) {
    SCOPED_TRACE(asset.key);
    // Dropping the key's leading slash gives the file's path under ui. Both the raw brotli bytes
    // and get must yield the file unchanged, and an unknown key yields nullopt.
    const std::string source = read_file(source_dir / "ui" / asset.key.substr(1));
    EXPECT_EQ(brotli_decode(asset.brotli, source.size()), source);
    EXPECT_EQ(context().assets.get(asset.key), source);
  }
  EXPECT_EQ(context().assets.get("/missing.html"), std::nullopt);
}

TEST_F(GeneratedContext, ScriptHashIsTheDigestOfAppJs) {
  const std::string hash = expected_script_hash(read_file(source_dir / "ui/app.js"));
  ASSERT_EQ(hash.size(), 53u);
  EXPECT_EQ(context().assets.policy_hashes("/index.html"), std::vector<std::string>{hash});
  // Pages other than index.html have no list of their own: the global hash alone.
  EXPECT_EQ(context().assets.policy_hashes("/other.html"), std::vector<std::string>{hash});
}

TEST_F(GeneratedContext, DefaultWindowIconIsTheDecodedPng) {
  ASSERT_TRUE(context().default_window_icon);
  const shell::Icon& icon = *context().default_window_icon;
  EXPECT_EQ(icon.width, 512u);
  EXPECT_EQ(icon.height, 512u);
  // 512 by 512 pixels at 4 bytes each is 1,048,576 bytes, stored row by row as the pixel lambda
  // indexes them.
  ASSERT_EQ(icon.rgba.size(), 1'048'576u);
  EXPECT_FALSE(context().app_icon);

  const auto pixel = [&](std::size_t x, std::size_t y) {
    const auto* p = icon.rgba.data() + (y * 512 + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 0}));  // outside the rounded corner
  EXPECT_EQ(pixel(40, 256), (std::vector<int>{0x1d, 0x4e, 0xd8, 255}));
  EXPECT_EQ(pixel(256, 256), (std::vector<int>{255, 255, 255, 255}));  // inside the play triangle

  const auto decoded = shell::generator::decode_rgba(source_dir / "app/icons/icon.png");
  // The stored pixels must equal a fresh decode of the source PNG byte for byte, with the char
  // values compared as unsigned.
  EXPECT_TRUE(
      std::ranges::equal(icon.rgba, decoded.pixels, {}, {}, [](char c) { return static_cast<std::uint8_t>(c); }));
}

TEST_F(GeneratedContext, PageApiIsTheCoreScriptThenThePluginGroups) {
  const auto& scripts = context().page_api_scripts;
  const auto plugin_scripts = shell::plugins::page_api_scripts();
  // The core script comes first, then the plugin groups in the order the plugins report them.
  ASSERT_EQ(scripts.size(), 1 + plugin_scripts.size());
  EXPECT_EQ(scripts.front(), shell::core_page_api_script());
  EXPECT_TRUE(std::ranges::equal(std::span(scripts).subspan(1), plugin_scripts));
  EXPECT_TRUE(context().permissions);
}

// The served policy admits no inline code, so the page must carry none.
TEST(PageDocument, HasNoInlineScriptOrStyle) {
  const std::string page = read_file(source_dir / "ui/index.html");
  EXPECT_EQ(page.find("<style"), std::string::npos);
  EXPECT_EQ(page.find(" style="), std::string::npos);
  EXPECT_FALSE(std::regex_search(page, std::regex(R"(\son[a-z]+=)"))) << "event handler attribute";
  // Each script tag must load its code by src and be closed right after the opening tag, so no
  // inline code sits between them.
  for (std::size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) {
    const std::string tag = page.substr(at, page.find('>', at) - at);
    EXPECT_NE(tag.find(" src="), std::string::npos) << tag;
    EXPECT_EQ(page.compare(page.find('>', at) + 1, 9, "</script>"), 0) << tag;
  }
}

}  // namespace
