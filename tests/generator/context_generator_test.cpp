/*
 * Runs the context generator program on a private copy of the app config, icon and page folder,
 * and checks its output source and error text. It also checks read_app_config's messages and
 * defaults directly. Each fixture test copies fresh inputs into a new temporary folder, may edit
 * or spoil them, then spawns the generator with the config and output paths and captures its exit
 * status and error stream.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app_config.h"
#include "cpp_literal.h"
#include "files.h"
#include "page_files.h"

namespace {

namespace fs = std::filesystem;
using namespace shell::generator;
using shell::codegen::string_literal;

const fs::path source_dir = KB_SOURCE_DIR;

struct GeneratorRun {
  int status = -1;
  std::string error_output;
};

// A copy of the generator's inputs (app/ beside ui/) in a folder of its own.
class ContextGenerator : public testing::Test {
 protected:
  void SetUp() override { copy_inputs(); }
  void TearDown() override { fs::remove_all(root_); }

  // Starts again from fresh copies.
  void copy_inputs() {
    // Removing the earlier copy first lets a loop call this once per case without leaving folders
    // behind or carrying spoilt files into the next case.
    if (!root_.empty()) fs::remove_all(root_);
    gchar* root = g_dir_make_tmp("kb-context-gen-XXXXXX", nullptr);
    ASSERT_NE(root, nullptr);
    root_ = root;
    g_free(root);
    fs::create_directories(root_ / "app/icons");
    fs::copy_file(source_dir / "app/app.conf.json", root_ / "app/app.conf.json");
    fs::copy_file(source_dir / "app/icons/icon.png", root_ / "app/icons/icon.png");
    fs::copy(source_dir / "ui", root_ / "ui");
  }

  GeneratorRun generate() const {
    const std::string config = (root_ / "app/app.conf.json").string();
    const std::string output = output_path().string();
    // argv is null-terminated as g_spawn_sync requires. Standard output is discarded and the error
    // stream is collected for failure messages.
    const char* argv[] = {KB_CONTEXT_GEN, config.c_str(), output.c_str(), nullptr};
    gchar* error_output = nullptr;
    GError* error = nullptr;
    GeneratorRun run;
    // A failure to spawn at all throws instead of returning a status, so it cannot pass for the
    // generator rejecting its input.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                      nullptr, &error_output, &run.status, &error))
      throw std::runtime_error(error->message);
    run.error_output = error_output;
    g_free(error_output);
    return run;
  }

  fs::path output_path() const { return root_ / "app_context.cpp"; }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The output must hold the new script's hash as a C++ string literal, no longer contain the old
// hash, and note the script's uncompressed size in a comment.
TEST_F(ContextGenerator, ChangedScriptChangesTheHash) {
  const std::string old_hash = script_hash(read_file(root() / "ui/app.js"));
  const std::string new_script = "document.title = 'changed';\n";
  write_file(root() / "ui/app.js", new_script);

  const GeneratorRun run = generate();
  ASSERT_EQ(run.status, 0) << run.error_output;
  const std::string source = read_file(output_path());
  EXPECT_TRUE(contains(source, string_literal(script_hash(new_script))));
  EXPECT_FALSE(contains(source, old_hash));
  EXPECT_TRUE(contains(source, "// /app.js, " + std::to_string(new_script.size()) + " bytes before compression"));
}

TEST_F(ContextGenerator, FailsWithoutWritingOnBadInput) {
  const struct {
    const char* name;
    void (*spoil)(const fs::path& root);
    const char* message;
  } cases[] = {
      {"missing page folder", [](const fs::path& root) { fs::remove_all(root / "ui"); }, "ui"},
      {"icon that is no image", [](const fs::path& root) { write_file(root / "app/icons/icon.png", "not a PNG"); },
       "icon.png"},
      {"misspelt setting", [](const fs::path& root) { write_file(root / "app/app.conf.json", R"({"pageAPI": true})"); },
       "unknown key \"pageAPI\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from clean copies so only its own damage is present. The generator must
    // exit nonzero, name the bad input and write no output file.
    copy_inputs();
    c.spoil(root());
    const GeneratorRun run = generate();
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(contains(run.error_output, c.message)) << run.error_output;
    EXPECT_FALSE(fs::exists(output_path()));
  }
}

// Messages give the supplied file name, what was wrong, and the line and column where parsing
// stopped. A second JSON value after the first counts as trailing characters.
TEST(AppConfigReader, ReportsWhatIsWrongAndWhere) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"windows": [{"width": 1320, "heigth": 780}]})", "app.conf.json: unknown key \"heigth\" at line 1 column 37"},
      {R"({"pageApi": "yes"})", "app.conf.json: invalid type: string \"yes\", expected a boolean at line 1 column 17"},
      {R"({"windows": [{"width": "wide"}]})",
       "app.conf.json: invalid type: string \"wide\", expected f64 at line 1 column 29"},
      {R"({"bundle": {"icons": "icons/icon.png"}})",
       "app.conf.json: invalid type: string \"icons/icon.png\", expected an array at line 1 column 37"},
      {R"({"version": "1.2026.320"} {})", "app.conf.json: trailing characters at line 1 column 27"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      read_app_config(c.json, "app.conf.json");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// Keys missing from a window or from the file fall back to defaults: label main, width 800, no
// minimum width and the page API off.
TEST(AppConfigReader, UnsetKeysKeepTheShellDefaults) {
  const AppConfigFile file = read_app_config(R"({"windows": [{"title": "T"}]})", "app.conf.json");
  ASSERT_EQ(file.config.windows.size(), 1u);
  EXPECT_EQ(file.config.windows[0].label, "main");
  EXPECT_EQ(file.config.windows[0].width, 800);
  EXPECT_FALSE(file.config.windows[0].min_width);
  EXPECT_FALSE(file.config.page_api);
}

}  // namespace
