// The opener's address check, through the plug-in as the shell calls it with the main window's
// granted scope: only https addresses on the header link's host reach the default browser, here a
// fake one that writes each address it gets to a file.

#include "call_state.h"
#include "runtime.h"

#include "shell/permissions/check.h"
#include "shell/plugins.h"
#include "support/files.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Runs the opener plug-in as the shell would for the main window, with a fake default browser set
// up through the desktop's XDG folders. Answers come back through a CallState callback, and
// launched addresses through a file.
class Opener : public testing::Test {
 protected:
  // The desktop's folders are read once per process: they are set before anything asks.
  static void SetUpTestSuite() {
    // The directory name carries the process id, so two test runs at once use separate folders.
    root_ = new std::string(fs::temp_directory_path() / ("kb-opener-" + std::to_string(getpid())));
    fs::create_directories(*root_ + "/data/applications");
    fs::create_directories(*root_ + "/config");
    // The fake browser appends its first argument to "opened", one line per launch.
    kb_test::write_executable(*root_ + "/browser", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + *root_ + "/opened'\n");
    // %u in Exec passes the address as the program's single argument, and the MIME types register
    // it for https, http and mailto links.
    std::ofstream(*root_ + "/data/applications/browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << *root_
        << "/browser %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;\n";
    std::ofstream(*root_ + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=browser.desktop\nx-scheme-handler/http=browser.desktop\n"
           "x-scheme-handler/mailto=browser.desktop\n";
    // Setting XDG_DATA_DIRS as well keeps the system-wide application folders out of the search.
    g_setenv("XDG_DATA_HOME", (*root_ + "/data").c_str(), TRUE);
    g_setenv("XDG_DATA_DIRS", (*root_ + "/data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (*root_ + "/config").c_str(), TRUE);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
  }

  // The answer as the page would get it: "ok <json>" or "error <text>".
  std::string open_url(const std::string& arguments) {
    // The scope comes from the same check the shell makes for the main window, and it is handed to
    // the call as granted.
    auto scope =
        shell::permissions::check_command(shell::permissions::main_window_permissions(), "plugin:opener|open_url",
                                          {.origin = {}, .url = {}, .window = "main", .web_view = "main"});
    EXPECT_TRUE(scope);
    std::optional<std::string> answer;
    auto state = std::make_shared<shell::detail::CallState>("plugin:opener|open_url", [&](shell::detail::Answer given) {
      answer = (given.fulfilled ? "ok " : "error ") + given.body;
    });
    shell::CommandCall call{"plugin:opener|open_url",
                            shell::JsonPayload{arguments},
                            shell::InvokeResolver(state),
                            shell::CallingWindow("main", "kb://localhost/index.html", true, {}),
                            shell::AppHandle(std::make_shared<shell::detail::Runtime>()),
                            *scope};
    state->dispatch_finished(plugin_->handle("open_url", std::move(call)));
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    return *answer;
  }

  static std::vector<std::string> opened() {
    std::ifstream in(*root_ + "/opened");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static inline std::string* root_ = nullptr;
  // Each test gets a fresh plug-in instance.
  std::unique_ptr<shell::Plugin> plugin_ = shell::plugins::opener();
};

// Uppercase "HTTPS" gets the same refusal as other addresses outside the pattern. An allowed
// address with a program passes the scope check and is then refused by the plug-in itself. A
// missing url fails in argument parsing. Only the two allowed addresses should reach the browser.
TEST_F(Opener, OpensOnlyHttpsAddressesOnTheGrantedHost) {
  struct Case {
    std::string arguments;
    std::string answer;
  };
  const Case cases[] = {
      {R"({"url":"https://t.me/kestrelbay"})", "ok null"},
      {R"({"url":"http://t.me/kestrelbay"})", "error Not allowed to open url http://t.me/kestrelbay"},
      {R"({"url":"https://example.com"})", "error Not allowed to open url https://example.com"},
      {R"({"url":"https://t.me.example.com/x"})", "error Not allowed to open url https://t.me.example.com/x"},
      {R"({"url":"HTTPS://t.me/x"})", "error Not allowed to open url HTTPS://t.me/x"},
      {R"({"url":"mailto:someone@example.com"})", "error Not allowed to open url mailto:someone@example.com"},
      {R"({"url":"tel:+15550100"})", "error Not allowed to open url tel:+15550100"},
      {R"({"url":"http://t.me/x","with":"firefox"})", "error Not allowed to open url http://t.me/x with firefox"},
      {R"({"url":"https://t.me/x","with":"firefox"})",
       "error opening with a chosen program is not supported by this shell"},
      {R"({"with":"firefox"})",
       "error invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing "
       "required key url"},
      {R"({"url":"https://t.me/kestrelbay?start=1"})", "ok null"},
  };
  for (const auto& c : cases) EXPECT_EQ(open_url(c.arguments), c.answer) << c.arguments;

  const std::vector<std::string> expected{"https://t.me/kestrelbay", "https://t.me/kestrelbay?start=1"};
  // Launches run in other processes, so the file is polled for up to 20 seconds until both lines
  // appear.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       opened().size() < expected.size() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing else follows late
  auto seen = opened();
  std::ranges::sort(seen);  // each address opens in a process of its own
  EXPECT_EQ(seen, expected);
}

}  // namespace
