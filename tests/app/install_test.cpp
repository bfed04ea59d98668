// The Linux install of the built program, as `cmake --install` lays it out, and started as a user
// starts it.

#include "app_session.h"
#include "fake_tool.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs a program to its end without a shell, its standard output dropped; true when it succeeded.
bool succeeds(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  gint status = -1;
  const bool ran =
      g_spawn_sync(nullptr, pointers.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

// Installs this build tree under `prefix`.
bool install_into(const std::string& prefix) {
  return succeeds({KB_CMAKE, "--install", KB_BUILD_DIR, "--prefix", prefix});
}

bool desktop_entry_valid(const std::string& entry) { return succeeds({"desktop-file-validate", entry}); }

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The program of the desktop entry's Exec line, read as the desktop reads it: the entry's string
// unescaped, then split as a shell would.
std::string entry_program(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  gchar** argv = nullptr;
  std::string program;
  if (exec != nullptr && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) program = argv[0];
  g_strfreev(argv);
  g_free(exec);
  g_key_file_free(file);
  return program;
}

class Install : public testing::Test {
 protected:
  kb_test::ScratchFolder scratch_;
  std::string binaries_ = std::string(KB_SOURCE_DIR) + "/app/binaries";
};

TEST_F(Install, PutsTheToolsBesideTheExecutableWithALauncherTheIconAndTheDesktopEntry) {
  const std::string prefix = scratch_.path() + "/usr";
  ASSERT_TRUE(install_into(prefix));
  const std::string app_dir = prefix + "/lib/kestrel-bay";

  EXPECT_EQ(fs::status(app_dir + "/kestrel-bay").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  for (const char* tool : {"yt-dlp", "ffmpeg", "deno"}) {
    // fetch-tools may have had no yt-dlp to offer; what it provided is installed.
    if (!fs::exists(binaries_ + "/" + tool)) continue;
    EXPECT_EQ(kb_test::read_file(app_dir + "/" + tool), kb_test::read_file(binaries_ + "/" + tool)) << tool;
    EXPECT_NE(fs::status(app_dir + "/" + tool).permissions() & fs::perms::owner_exec, fs::perms::none) << tool;
  }
  // A link would hide the tools: the program looks for them beside the path it was started by.
  EXPECT_EQ(fs::symlink_status(prefix + "/bin/kestrel-bay").type(), fs::file_type::regular);
  EXPECT_NE(fs::status(prefix + "/bin/kestrel-bay").permissions() & fs::perms::others_exec, fs::perms::none);

  const std::string icon = kb_test::read_file(prefix + "/share/icons/hicolor/512x512/apps/kestrel-bay.png");
  EXPECT_EQ(icon, kb_test::read_file(std::string(KB_SOURCE_DIR) + "/app/icons/icon.png"));
  ASSERT_GE(icon.size(), 24u);
  EXPECT_EQ(big_endian(icon, 16), 512u) << "width in the PNG header";
  EXPECT_EQ(big_endian(icon, 20), 512u) << "height in the PNG header";

  const std::string entry = prefix + "/share/applications/com.local.kestrelbay.desktop";
  EXPECT_EQ(kb_test::read_file(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Kestrel Bay\n"
            "Exec=\"" +
                app_dir +
                "/kestrel-bay\" %u\n"
                "Icon=kestrel-bay\n"
                "Terminal=false\n"
                "MimeType=x-scheme-handler/kestrel-bay;\n");
  EXPECT_TRUE(desktop_entry_valid(entry));
}

// The entry's Exec quotes the path: blanks stay inside, and the characters that quoting reserves
// are escaped (with a backslash, which the entry's own string escaping doubles).
TEST_F(Install, TheDesktopEntryQuotesTheInstallPath) {
  const std::string prefix = scratch_.path() + "/my apps \"$x\" `y`";
  ASSERT_TRUE(install_into(prefix));
  const std::string entry = kb_test::read_file(prefix + "/share/applications/com.local.kestrelbay.desktop");
  const std::string exec =
      "Exec=\"" + scratch_.path() + "/my apps \\\\\"\\\\$x\\\\\" \\\\`y\\\\`" + "/lib/kestrel-bay/kestrel-bay\" %u\n";
  EXPECT_NE(entry.find(exec), std::string::npos) << entry;
  EXPECT_TRUE(desktop_entry_valid(prefix + "/share/applications/com.local.kestrelbay.desktop"));
}

// Started by its launcher or by its desktop entry, the installed program finds the tools installed
// beside it: a stand-in for yt-dlp there answers the page's probe with the path it was started by.
TEST_F(Install, TheLauncherAndTheDesktopEntryStartTheProgramBesideItsTools) {
  const std::string prefix = scratch_.path() + "/my apps 'x'";
  ASSERT_TRUE(install_into(prefix));
  const std::string tool = prefix + "/lib/kestrel-bay/yt-dlp";
  fs::remove(tool);
  kb_test::write_executable(tool, "#!/bin/sh\necho \"ERROR: started as $0\" >&2\nexit 1\n");

  const auto desktop = std::make_shared<e2e::VirtualDesktop>();
  const std::string entry = prefix + "/share/applications/com.local.kestrelbay.desktop";
  for (const std::string& program : {prefix + "/bin/kestrel-bay", entry_program(entry)}) {
    SCOPED_TRACE(program);
    e2e::AppSession app(desktop, {program});
    EXPECT_EQ(app.call("fetch_video", R"({ url: 'https://www.youtube.com/watch?v=abc123' })"),
              R"({"error":"started as )" + tool + R"("})");
  }
}

}  // namespace
