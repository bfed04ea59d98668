// The shell's plug-ins in the real application: the window's grants as its page meets them, deep
// links between launches, the folder picker through the desktop portal, revealing files and opening
// addresses. Each test runs on a private desktop whose portal, file manager and default
// applications are fakes that record what they are asked.

#include "app_session.h"
#include "support/files.h"
#include "support/waiting.h"
#include "time_limit.h"
#include "x_display.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kb_test::read_file;
using kb_test::write_executable;
using kb_test::write_file;
using namespace std::chrono_literals;

constexpr const char* video = "https://www.youtube.com/watch?v=abc123";
constexpr const char* link = "kestrel-bay://open?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc123";

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

template <class Ready>
bool eventually(Ready ready, std::chrono::milliseconds timeout = 20s) {
  return kb_test::eventually(ready, timeout, 20ms);
}

std::string file_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

// A private desktop with fake services on its bus and a default application for web addresses and
// folders that writes each address it is given to the file "opened". The program is installed
// with a tool that fails at once, so that links the page probes never leave the machine.
class FakeDesktop {
 public:
  enum class FileManager { present, absent };

  explicit FakeDesktop(FileManager file_manager = FileManager::present) {
    const std::string applications = desktop->home() + "/.local/share/applications";
    fs::create_directories(applications);
    write_executable(path("fake-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + path("opened") + "'\n");
    write_file(applications + "/fake-open.desktop",
               "[Desktop Entry]\nType=Application\nName=Fake Opener\nNoDisplay=true\nExec=" + path("fake-open") +
                   " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;inode/directory;\n");
    write_file(desktop->home() + "/.config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=fake-open.desktop\n"
               "x-scheme-handler/http=fake-open.desktop\ninode/directory=fake-open.desktop\n");

    fs::create_directories(path("installed"));
    fs::copy_file(KESTREL_BAY_EXECUTABLE, program());
    write_executable(path("installed/yt-dlp"), "#!/bin/sh\necho 'ERROR: no network in tests' >&2\nexit 1\n");

    answer_portal(R"({"response": 1})");
    // Debian's interpreter, which has the GObject bindings (python3-gi).
    std::vector<std::string> argv{"/usr/bin/python3", FAKE_DESKTOP_SERVICES, path("calls"), "--portal",
                                  path("portal-answer")};
    if (file_manager == FileManager::present) argv.push_back("--file-manager");
    services_ = desktop->spawn(argv);
    if (!eventually([&] { return read_file(path("calls")).starts_with("\"ready\""); }, e2e::start_wait()))
      throw std::runtime_error("the fake desktop services did not start:\n" + read_file(desktop->log_path()));
  }

  std::string path(const std::string& name) const { return desktop->root() + "/" + name; }
  std::string program() const { return path("installed/kestrel-bay"); }
  void answer_portal(const std::string& json) const { write_file(path("portal-answer"), json); }
  // The calls that the fake services received, one JSON text each.
  std::vector<std::string> calls() const {
    auto lines = lines_of(path("calls"));
    lines.erase(lines.begin());
    return lines;
  }
  std::vector<std::string> opened() const { return lines_of(path("opened")); }

  std::shared_ptr<e2e::VirtualDesktop> desktop = std::make_shared<e2e::VirtualDesktop>();

 private:
  e2e::Subprocess services_;
};

class PluginsInTheApp : public testing::Test {
 protected:
  void start(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), fake_.program());
    app_ = std::make_unique<e2e::AppSession>(fake_.desktop, arguments);
  }
  // A later launch with `arguments`, as the system starts the program for an opened link: its exit
  // status once it has ended by itself, or nothing.
  std::optional<int> launch_again(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), fake_.program());
    e2e::Subprocess second = fake_.desktop->spawn(arguments);
    if (!eventually([&] { return g_subprocess_get_identifier(second.get()) == nullptr; }, 30s)) return std::nullopt;
    if (!g_subprocess_get_if_exited(second.get())) return std::nullopt;
    return g_subprocess_get_exit_status(second.get());
  }
  std::string evaluate(std::string_view js) { return app_->evaluate(js); }
  // The settled value of a promise the page makes: {"ok":value} or {"error":text}.
  std::string settled(std::string_view js) {
    return evaluate("(" + std::string(js) + ").then((ok) => ({ ok }), (error) => ({ error }))");
  }

  FakeDesktop fake_;
  std::unique_ptr<e2e::AppSession> app_;
};

TEST_F(PluginsInTheApp, ThePagesCallsPassOrAreRefusedByTheWindowsGrants) {
  start();
  auto refused = [](std::string_view command) {
    return R"({"error":"Command )" + std::string(command) + R"( not allowed by ACL"})";
  };
  struct Case {
    std::string call;
    std::string answer;
  };
  const Case cases[] = {
      {"__SHELL__.app.getVersion()", R"({"ok":"1.2026.320"})"},
      {"__SHELL__.path.downloadDir()", R"({"ok":")" + fake_.desktop->downloads() + "\"}"},
      {"__SHELL__.deepLink.getCurrent()", R"({"ok":null})"},
      {"__SHELL__.deepLink.onOpenUrl(() => {}).then(() => 'listening')", R"({"ok":"listening"})"},
      {"__SHELL__.core.invoke('plugin:window|set_title', { value: 'Changed' })", refused("plugin:window|set_title")},
      {"__SHELL__.dialog.save({ defaultPath: '/tmp/x' })", refused("plugin:dialog|save")},
      {"window.alert('hello')", refused("plugin:dialog|message")},
      {"window.confirm('sure?')", refused("plugin:dialog|message")},
      {"__SHELL__.dialog.ask('sure?')", refused("plugin:dialog|message")},
      {"__SHELL__.opener.openPath('/tmp')", refused("plugin:opener|open_path")},
      {"__SHELL__.deepLink.register('kestrel-bay')", refused("plugin:deep_link|register")},
      {"__SHELL__.deepLink.unregister('kestrel-bay')", refused("plugin:deep_link|unregister")},
      {"__SHELL__.deepLink.isRegistered('kestrel-bay')", refused("plugin:deep_link|is_registered")},
  };
  for (const auto& c : cases) EXPECT_EQ(settled(c.call), c.answer) << c.call;

  e2e::XDisplay x(fake_.desktop->display());
  EXPECT_NO_THROW(x.minimum_size("Kestrel Bay")) << "the window keeps its title";
  EXPECT_TRUE(fake_.calls().empty());
  EXPECT_TRUE(fake_.opened().empty());
}

TEST_F(PluginsInTheApp, OpensOnlyAddressesOfItsScopeInTheDefaultBrowser) {
  start();
  EXPECT_EQ(settled("__SHELL__.opener.openUrl('https://t.me/kestrelbay')"), R"({"ok":null})");
  EXPECT_TRUE(eventually([&] { return fake_.opened().size() == 1; }));
  for (const char* url : {"http://t.me/kestrelbay", "https://example.com/", "https://t.me.example.com/x",
                          "mailto:someone@example.com", "tel:+15550100"})
    EXPECT_EQ(settled("__SHELL__.opener.openUrl('" + std::string(url) + "')"),
              R"({"error":"Not allowed to open url )" + std::string(url) + "\"}");

  // Link clicks: the page's header link, a control-click, a new-window link outside the scope, and a
  // plain click that is not the opener's to take.
  evaluate("document.getElementById('telegram').click()");
  EXPECT_TRUE(eventually([&] { return fake_.opened().size() == 2; }));
  evaluate(R"((() => {
    const add = (href, target) => document.body.appendChild(Object.assign(document.createElement('a'), { href, target }));
    add('https://t.me/s/kestrelbay', '').dispatchEvent(
      new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true }));
    add('https://example.com/elsewhere', '_blank').click();
    add('https://t.me/plain', '').click();
  })())");
  EXPECT_TRUE(eventually([&] { return fake_.opened().size() == 3; }));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(fake_.opened(), (std::vector<std::string>{"https://t.me/kestrelbay", "https://t.me/kestrelbay",
                                                      "https://t.me/s/kestrelbay"}));
  EXPECT_EQ(evaluate("location.href"), "\"kb://localhost/index.html\"") << "the page did not navigate";
}

TEST_F(PluginsInTheApp, TheFolderPickerAsksTheDesktopPortal) {
  start();
  const std::string chosen = fake_.desktop->home() + "/Видео и звук";
  fake_.answer_portal(R"({"response": 0, "uris": [")" + file_uri(chosen) + "\"]}");
  EXPECT_EQ(evaluate("__SHELL__.dialog.open({ directory: true, multiple: false, defaultPath: '/start/here' })"),
            "\"" + chosen + "\"");
  ASSERT_EQ(fake_.calls().size(), 1u);
  const auto call = fake_.calls().front();
  for (const char* part : {R"("call": "OpenFile")", R"("parent": "x11:)", R"("directory": true)",
                           R"("multiple": false)", R"("current_folder": "/start/here")"})
    EXPECT_NE(call.find(part), std::string::npos) << part << " in " << call;

  fake_.answer_portal(R"({"response": 1})");
  EXPECT_EQ(evaluate("__SHELL__.dialog.open({ directory: true, defaultPath: '/start/here' })"), "null");

  // The page's own folder choice starts at the folder shown and keeps the answer.
  fake_.answer_portal(R"({"response": 0, "uris": [")" + file_uri(chosen) + "\"]}");
  evaluate("document.getElementById('choose-folder').click()");
  app_->wait_until("document.getElementById('folder').textContent === '" + chosen + "'");
  EXPECT_EQ(evaluate("localStorage.getItem('outputDir')"), "\"" + chosen + "\"");
  EXPECT_NE(fake_.calls().back().find(R"("current_folder": ")" + fake_.desktop->downloads() + "\""), std::string::npos)
      << fake_.calls().back();
}

// A folder named in a legacy 8-bit encoding cannot be held as text by the page: the Downloads
// folder and the picker refuse it rather than hand the page a different path, and the page keeps
// the folder it shows.
TEST_F(PluginsInTheApp, FolderPathsThatAreNotUtf8AreRefusedAndThePageKeepsItsFolder) {
  const std::string home = fake_.desktop->home();
  const std::string name = std::string("T\xE9l\xE9") + "chargements";  // "Téléchargements" in ISO 8859-1
  const std::string latin1 = home + "/" + name;
  const std::string as_text = home + "/T\uFFFDl\uFFFDchargements";
  fs::create_directories(latin1);
  write_file(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/" + name + "\"\n");
  start();
  app_->wait_until("document.getElementById('version').textContent !== ''");
  EXPECT_EQ(settled("__SHELL__.path.downloadDir()"),
            R"({"error":"the download folder's path is not valid UTF-8 text: \")" + as_text +
                R"(\"; rename the folder or choose another one"})");
  EXPECT_EQ(evaluate("document.getElementById('folder').textContent"), "\"\"") << "the page shows no folder";

  const std::string chosen = home + "/Видео";
  fake_.answer_portal(R"({"response": 0, "uris": [")" + file_uri(chosen) + "\"]}");
  evaluate("document.getElementById('choose-folder').click()");
  app_->wait_until("document.getElementById('folder').textContent === '" + chosen + "'");

  fake_.answer_portal(R"({"response": 0, "uris": [")" + file_uri(latin1) + "\"]}");
  ASSERT_NE(file_uri(latin1).find("%E9"), std::string::npos);
  evaluate("document.getElementById('choose-folder').click()");
  // The portal answers in order: once this pick is refused, so was the page's.
  EXPECT_EQ(settled("__SHELL__.dialog.open({ directory: true })"),
            R"({"error":"the chosen path is not valid UTF-8 text: \")" + as_text +
                R"(\"; rename it or choose another one"})");
  EXPECT_EQ(fake_.calls().size(), 3u);
  EXPECT_EQ(evaluate("document.getElementById('folder').textContent"), "\"" + chosen + "\"");
  EXPECT_EQ(evaluate("localStorage.getItem('outputDir')"), "\"" + chosen + "\"");
}

TEST_F(PluginsInTheApp, RevealShowsTheFileInTheFileManager) {
  start();
  const std::string file = fake_.desktop->home() + "/Видео/clip 1.mp4";
  EXPECT_EQ(settled("__SHELL__.opener.revealItemInDir('" + file + "')"), R"({"ok":null})");
  ASSERT_EQ(fake_.calls().size(), 1u);
  EXPECT_EQ(fake_.calls().front(), R"({"call": "ShowItems", "uris": [")" + file_uri(file) + R"("], "startup_id": ""})");
  EXPECT_TRUE(fake_.opened().empty());
}

TEST(PluginsOnABareDesktop, RevealOpensTheFoldersDefaultApplicationWhenNoFileManagerAnswers) {
  FakeDesktop fake(FakeDesktop::FileManager::absent);
  e2e::AppSession app(fake.desktop, {fake.program()});
  const std::string folder = fake.desktop->home() + "/Видео";
  fs::create_directories(folder);
  EXPECT_EQ(app.evaluate("__SHELL__.opener.revealItemInDir('" + folder + "/clip.mp4')"), "null");
  // The desktop entry takes %u; for a local folder GIO hands over its path.
  EXPECT_TRUE(eventually([&] { return fake.opened() == std::vector<std::string>{folder}; }))
      << read_file(fake.path("opened"));
}

TEST_F(PluginsInTheApp, TheLinksOfTheFirstLaunchAreTheCurrentLinks) {
  start({link, "not-a-link", "https://example.com/"});
  EXPECT_EQ(evaluate("__SHELL__.deepLink.getCurrent()"), "[\"" + std::string(link) + "\"]");
  app_->wait_until("document.getElementById('url').value === '" + std::string(video) + "'");
}

TEST_F(PluginsInTheApp, ASecondLaunchHandsItsLinksToTheRunningInstanceAndEnds) {
  start();
  evaluate("__SHELL__.deepLink.onOpenUrl((links) => { window.received = links; }).then(() => true)");
  const std::string other = std::string(link) + "&t=1";
  EXPECT_EQ(launch_again({"--help", other, "https://example.com/"}), 0);
  app_->wait_until("JSON.stringify(window.received) === JSON.stringify(['" + other + "'])");
  app_->wait_until("document.getElementById('url').value === '" + std::string(video) + "'");
}

// Bytes that are not UTF-8 anywhere in a link are taken as the page would read them, each replaced
// by U+FFFD, whether the link starts the program or a later launch hands it over.
TEST_F(PluginsInTheApp, LinksWithBytesThatAreNotUtf8ArriveRepairedFromEitherLaunch) {
  struct Link {
    std::string given;
    std::string read;
  };
  const std::string query = "?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc";
  const Link in_url{"kestrel-bay://open" + query + "\xFF", "kestrel-bay://open" + query + "\uFFFD"};
  const Link outside{"kestrel-bay://open\xFF" + query + "123", "kestrel-bay://open\uFFFD" + query + "123"};

  start({in_url.given, outside.given});
  EXPECT_EQ(evaluate("__SHELL__.deepLink.getCurrent()"), "[\"" + in_url.read + "\",\"" + outside.read + "\"]");
  app_->wait_until("document.getElementById('url').value === '" + std::string(video) + "'");

  evaluate("__SHELL__.deepLink.onOpenUrl((links) => { window.received = links; }).then(() => true)");
  EXPECT_EQ(launch_again({outside.given, in_url.given}), 0);
  const std::string output = read_file(fake_.desktop->log_path());
  EXPECT_EQ(output.find("CRITICAL"), std::string::npos) << output;
  app_->wait_until("JSON.stringify(window.received) === JSON.stringify(['" + outside.read + "', '" + in_url.read +
                   "'])");
  app_->wait_until("document.getElementById('url').value === 'https://www.youtube.com/watch?v=abc\uFFFD'");
}

// A desktop that never wrote its user-folder file, or wrote it without a Downloads folder, has its
// Downloads folder in the home folder, as other applications take it; the page shows it (a
// download creates it) and goes on to receive links.
TEST_F(PluginsInTheApp, WithoutADownloadsEntryTheFolderIsDownloadsInTheHomeAndLinksArrive) {
  const std::string home = fake_.desktop->home();
  fs::remove(fake_.desktop->downloads());
  struct Case {
    const char* setting;
    std::optional<std::string> user_folders;
  };
  const Case cases[] = {
      {"no user-folder file", std::nullopt},
      {"a user-folder file without a Downloads entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"},
  };
  for (const auto& [setting, user_folders] : cases) {
    SCOPED_TRACE(setting);
    fs::remove(home + "/.config/user-dirs.dirs");
    if (user_folders) write_file(home + "/.config/user-dirs.dirs", *user_folders);
    start();
    app_->wait_until("document.getElementById('folder').textContent === '" + home + "/Downloads'");
    EXPECT_EQ(launch_again({link}), 0);
    app_->wait_until("document.getElementById('url').value === '" + std::string(video) + "'");
    app_.reset();
  }
}

}  // namespace
