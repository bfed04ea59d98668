/*
 * Checks how request paths map to page assets and their fallbacks, and how a page's security
 * policy is built from the configured directives plus script hashes. It also checks how PageAssets
 * looks up, decompresses and lists the stored bytes and merges global and per-page hashes, and how
 * package versions are parsed. Every asset test starts from shell_test::test_context(), so the
 * expected keys and bytes are the ones that context stores.
 */
#include "test_context.h"

#include "shell/serving.h"

#include <gtest/gtest.h>

namespace {

// The table shows that "", "app.js" and "//app.js" all become one leading "/". A path without an
// extension tries ".html" and then "/index.html". Anything unmatched falls back to "/index.html".
// Matching is case-sensitive, so "/App.js" falls back too. Only the HTML answers carry a policy.
TEST(Serving, MapsRequestPathsToAssetsWithTheirFallbacks) {
  struct Case {
    const char* path;
    const char* key;
    const char* content_type;
    bool policy;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html", true},           {"", "/index.html", "text/html", true},
      {"/index.html", "/index.html", "text/html", true}, {"/app.js", "/app.js", "text/javascript", false},
      {"app.js", "/app.js", "text/javascript", false},   {"//app.js", "/app.js", "text/javascript", false},
      {"/styles.css", "/styles.css", "text/css", false}, {"/about", "/about.html", "text/html", true},
      {"/docs", "/docs/index.html", "text/html", true},  {"/nothing/here", "/index.html", "text/html", true},
      {"/App.js", "/index.html", "text/html", true},
  };
  const auto context = shell_test::test_context();
  for (const auto& c : cases) {
    auto served = shell::serve_asset(context, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.content_type) << c.path;
    EXPECT_EQ(served->security_policy.has_value(), c.policy) << c.path;
    // The served bytes are the decompressed asset under the resolved key, not the requested path.
    EXPECT_EQ(served->bytes, *context.assets.get(c.key)) << c.path;
  }
}

TEST(Serving, PagePolicyAddsTheScriptSourcesToTheConfiguredDirectives) {
  const auto context = shell_test::test_context();
  const auto hash = shell_test::script_hash(shell_test::page_file("app.js"));
  // 53 characters are "'sha256-" (8), the 44 Base64 characters of a 32-byte digest, and the
  // closing quote (1).
  EXPECT_EQ(hash.size(), 53u);
  EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='"));
  // The configured directives keep their order. "script-src" is not configured; it is added with
  // 'self' followed by the page's hashes.
  EXPECT_EQ(shell::serve_asset(context, "/")->security_policy,
            "default-src 'self'; img-src 'self' https://*.images.test; connect-src ipc: http://cmd.localhost; "
            "script-src 'self' " +
                hash);
}

// Once the index page is removed, the catch-all fallback and "/" find nothing. The ".html"
// fallback for "/about" still works.
TEST(Serving, WithoutAnIndexPageAnUnknownPathFindsNothing) {
  auto context = shell_test::test_context();
  std::vector<shell::PageAssets::Asset> assets;
  for (const auto& asset : context.assets.list())
    if (asset.key != "/index.html") assets.push_back(asset);
  // Rebuilt with no global hashes and no per-page hash entries.
  context.assets = shell::PageAssets(std::move(assets), {}, {});
  EXPECT_FALSE(shell::serve_asset(context, "/nothing"));
  EXPECT_FALSE(shell::serve_asset(context, "/"));
  EXPECT_EQ(shell::serve_asset(context, "/about")->key, "/about.html");
}

TEST(PageAssets, DecompressesOnEachGetAndListsTheStoredBytes) {
  const auto context = shell_test::test_context();
  // get returns the decompressed bytes, and two gets give equal results.
  EXPECT_EQ(context.assets.get("/app.js"), shell_test::page_file("app.js"));
  EXPECT_EQ(context.assets.get("/app.js"), context.assets.get("/app.js"));
  EXPECT_FALSE(context.assets.get("app.js")) << "keys match exactly, with the leading /";
  std::vector<std::string> keys;
  for (const auto& asset : context.assets.list()) keys.push_back(asset.key);
  // list gives the stored keys in this order.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"/about.html", "/app.js", "/docs/index.html", "/index.html", "/styles.css"}));
}

TEST(PageAssets, PolicyHashesAreTheGlobalOnesThenThePagesOwn) {
  // Two global hashes. "/index.html" has an empty page entry and "/other.html" has one hash of its
  // own.
  shell::PageAssets assets({}, {"'g1'", "'g2'"}, {{"/index.html", {}}, {"/other.html", {"'p1'"}}});
  EXPECT_EQ(assets.policy_hashes("/index.html"), (std::vector<std::string>{"'g1'", "'g2'"}));
  EXPECT_EQ(assets.policy_hashes("/other.html"), (std::vector<std::string>{"'g1'", "'g2'", "'p1'"}));
  // A page with no entry gets only the global hashes.
  EXPECT_EQ(assets.policy_hashes("/missing.html"), (std::vector<std::string>{"'g1'", "'g2'"}));
}

TEST(PackageVersion, ParsesSemanticVersions) {
  EXPECT_EQ(shell::parse_package_version("1.2026.320"), (shell::SemVer{1, 2026, 320, "", ""}));
  EXPECT_EQ(shell::parse_package_version("0.1.0-rc.1+build.5"), (shell::SemVer{0, 1, 0, "rc.1", "build.5"}));
  // Leading zeros, fewer or more than three parts, non-digits, an empty pre-release, an empty
  // build identifier, surrounding whitespace and a negative part all throw.
  for (const char* bad : {"", "1.2", "1.2.x", "01.2.3", "1.2.3.4", "1.2.3-", "1.2.3+a..b", " 1.2.3", "1.-2.3"})
    EXPECT_THROW(shell::parse_package_version(bad), std::runtime_error) << bad;
}

}  // namespace
