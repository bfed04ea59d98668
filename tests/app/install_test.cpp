// The Linux install of the built program, as `cmake --install` lays it out.

#include "fake_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Installs this build tree under `prefix`; true when cmake succeeded.
bool install_into(const std::string& prefix) {
  const std::string command = std::string("'") + KB_CMAKE + "' --install '" + KB_BUILD_DIR + "' --prefix '" + prefix +
                              "' >/dev/null";
  return std::system(command.c_str()) == 0;
}

bool desktop_entry_valid(const std::string& entry) {
  return std::system(("desktop-file-validate '" + entry + "'").c_str()) == 0;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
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
  EXPECT_EQ(fs::read_symlink(prefix + "/bin/kestrel-bay"), "../lib/kestrel-bay/kestrel-bay");
  EXPECT_TRUE(fs::equivalent(prefix + "/bin/kestrel-bay", app_dir + "/kestrel-bay"));

  const std::string icon = kb_test::read_file(prefix + "/share/icons/hicolor/512x512/apps/kestrel-bay.png");
  EXPECT_EQ(icon, kb_test::read_file(std::string(KB_SOURCE_DIR) + "/app/icons/icon.png"));
  ASSERT_GE(icon.size(), 24u);
  EXPECT_EQ(big_endian(icon, 16), 512u) << "width in the PNG header";
  EXPECT_EQ(big_endian(icon, 20), 512u) << "height in the PNG header";

  const std::string entry = prefix + "/share/applications/com.local.kestrelbay.desktop";
  EXPECT_EQ(kb_test::read_file(entry), "[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Kestrel Bay\n"
                                       "Exec=\"" + app_dir + "/kestrel-bay\" %u\n"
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
  const std::string exec = "Exec=\"" + scratch_.path() + "/my apps \\\\\"\\\\$x\\\\\" \\\\`y\\\\`" +
                           "/lib/kestrel-bay/kestrel-bay\" %u\n";
  EXPECT_NE(entry.find(exec), std::string::npos) << entry;
  EXPECT_TRUE(desktop_entry_valid(prefix + "/share/applications/com.local.kestrelbay.desktop"));
}

}  // namespace
