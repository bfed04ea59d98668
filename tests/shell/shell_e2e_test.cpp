// The shell in a real window: the test host on a private X display, driven through its page.

#include "test_context.h"

#include "app_session.h"
#include "window_size.h"
#include "x_display.h"

#include "shell/serving.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ShellWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = std::make_unique<e2e::AppSession>(SHELL_TEST_HOST); }
  static void TearDownTestSuite() { app_.reset(); }

  static std::string evaluate(std::string_view js) { return app_->evaluate(js); }
  static std::string call(std::string_view command, std::string_view args = "{}") { return app_->call(command, args); }

  static inline std::unique_ptr<e2e::AppSession> app_;
};

TEST_F(ShellWindow, ServesThePageUnderItsSecurityPolicy) {
  EXPECT_EQ(evaluate("location.href"), "\"kb://localhost/index.html\"");
  EXPECT_EQ(evaluate("window.appScriptRan"), "true") << "the page's script is admitted by 'self' and its hash";
  EXPECT_EQ(evaluate("window.inlineScriptRan"), "undefined") << "an inline script without a hash is blocked";
  EXPECT_EQ(evaluate("getComputedStyle(document.body).backgroundColor"), "\"rgb(32, 48, 60)\"");
  // The page may connect to the command bridge only: even its own origin is refused, and the
  // violation report carries the policy the page received.
  auto policy = shell::page_security_policy(shell_test::test_context(), "/index.html");
  EXPECT_EQ(evaluate(R"(new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation',
        (e) => resolve([e.violatedDirective, e.originalPolicy]), { once: true });
      fetch('/app.js').catch(() => {});
    }))"),
            "[\"connect-src\",\"" + policy + "\"]");
}

TEST_F(ShellWindow, AnswersCommandCalls) {
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"echo", "{ text: 'привет', n: [1, 2] }", R"({"ok":{"text":"привет","n":[1,2]}})"},
      {"echo", "new Uint8Array([1, 2, 3])", R"({"ok":{"bytes":3}})"},
      {"fail", "{}", R"({"error":"the test command failed"})"},
      {"x", "{}", R"({"error":"Command x not found"})"},
      {"Echo", "{}", R"({"error":"Command Echo not found"})"},
      {"echo ", "{}", R"({"error":"Command echo  not found"})"},
      {"drop", "{}", R"({"error":"Command drop ended without an answer"})"},
      {"window", "{}", R"({"ok":["main","kb://localhost/index.html",true]})"},
      {"plugin:greeter|hello", "{}", R"({"ok":"hello from greeter"})"},
      // Granted, then refused by the application's own check.
      {"plugin:greeter|secret", "{}", R"({"error":"the host keeps its secrets"})"},
      // Granted, but nothing implements it.
      {"plugin:greeter|nothing", "{}", R"({"error":"plugin:greeter|nothing is not supported by this shell"})"},
      {"plugin:app|shell_version", "{}", R"({"error":"plugin:app|shell_version is not supported by this shell"})"},
      // Not granted: refused before any module runs, whether or not one exists.
      {"plugin:nobody|hello", "{}", R"({"error":"Command plugin:nobody|hello not allowed by ACL"})"},
      {"plugin:greeter|Hello", "{}", R"({"error":"Command plugin:greeter|Hello not allowed by ACL"})"},
      {"plugin:window|set_title", "{ title: 'x' }",
       R"({"error":"Command plugin:window|set_title not allowed by ACL"})"},
      {"plugin:app|exit", "{}", R"({"error":"Command plugin:app|exit not allowed by ACL"})"},
      // Names outside the plug-in form are the application's.
      {"plugin:greeter", "{}", R"({"error":"Command plugin:greeter not found"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.answer) << c.command;
}

TEST_F(ShellWindow, ManagedStateIsSharedByCalls) {
  auto before = std::stoi(evaluate("__SHELL__.core.invoke('calls')"));
  call("echo");
  EXPECT_EQ(std::stoi(evaluate("__SHELL__.core.invoke('calls')")), before + 2);
}

TEST_F(ShellWindow, RefusesCallsWithoutTheInvokeKey) {
  for (const char* headers : {"{}", "{ 'Shell-Invoke-Key': '00000000000000000000000000000000' }"}) {
    auto answer = evaluate(std::string("fetch('ipc://localhost/echo', { method: 'POST', body: '{}', headers: ") +
                           headers + " }).then(async (r) => [r.status, await r.text()])");
    EXPECT_EQ(answer, R"([403,"call refused: wrong or missing invoke key"])") << headers;
  }
  EXPECT_EQ(evaluate("window.__SHELL_IPC__.invoke('echo', { a: 1 })"), R"({"a":1})");
}

TEST_F(ShellWindow, DeliversChannelMessagesInOrderThenTheEndMarker) {
  auto received = evaluate(R"((async () => {
    const seen = [];
    const channel = new __SHELL__.core.Channel((message) => seen.push(message.n));
    const ended = new Promise((resolve) => { channel.onend = () => resolve(seen.length); });
    const answer = await __SHELL__.core.invoke('progress', { onProgress: channel, count: 200 });
    return { answer, messagesBeforeEnd: await ended, seen };
  })())");
  std::string expected = R"({"answer":"done","messagesBeforeEnd":200,"seen":[)";
  for (int i = 0; i < 200; ++i) expected += (i ? "," : "") + std::to_string(i);
  EXPECT_EQ(received, expected + "]}");
  EXPECT_EQ(call("progress", "{ onProgress: '__CHANNEL__:x', count: 1 }"),
            R"({"error":"invalid channel reference \"__CHANNEL__:x\", expected __CHANNEL__:<number>"})");
}

TEST_F(ShellWindow, PageApiAnswersVersionFoldersAndEvents) {
  EXPECT_EQ(evaluate("__SHELL__.app.getVersion()"), "\"0.7.1\"");
  EXPECT_EQ(evaluate("__SHELL__.app.getName()"), "\"Shell Test\"");
  EXPECT_EQ(evaluate("__SHELL__.path.downloadDir()"), "\"" + app_->desktop().downloads() + "\"");
  EXPECT_EQ(evaluate(R"(new Promise(async (resolve) => {
    const stop = await __SHELL__.event.listen('ping', (event) => resolve([event.event, event.payload]));
    await __SHELL__.event.emit('ping', { n: 1 });
  }))"),
            R"(["ping",{"n":1}])");
  EXPECT_EQ(evaluate("__SHELL__.greeter.hello()"), "\"hello from greeter\"") << "a plug-in's page script";
}

TEST_F(ShellWindow, BlocksImagesFromHostsOutsideThePolicy) {
  auto violation = [](std::string_view source) {
    return evaluate(R"(new Promise((resolve) => {
      const image = new Image();
      document.addEventListener('securitypolicyviolation',
        (e) => resolve([e.violatedDirective, e.blockedURI]), { once: true });
      image.onload = () => resolve('loaded');
      image.src = ')" +
                    std::string(source) + R"(';
    }))");
  };
  EXPECT_EQ(violation("https://elsewhere.test/x.png"), R"(["img-src","https://elsewhere.test/x.png"])");
  EXPECT_EQ(violation("http://a.images.test/x.png"), R"(["img-src","http://a.images.test/x.png"])");
  EXPECT_EQ(violation("https://images.test/x.png"), R"(["img-src","https://images.test/x.png"])");
}

}  // namespace

namespace {

// The page gets the configured size, not the window with what the window system adds to it: under
// Wayland GTK draws the title bar itself, inside the window.
class ShellWindowSize : public testing::TestWithParam<e2e::WindowSystem> {};

TEST_P(ShellWindowSize, TheContentAreaOpensAtItsSizeAndKeepsItsMinimum) {
  e2e::AppSession app(std::make_shared<e2e::VirtualDesktop>(GetParam()), {SHELL_TEST_HOST});
  EXPECT_EQ(app.evaluate("[innerWidth, innerHeight]"), "[1320,780]");
  EXPECT_EQ(e2e::minimum_content_size(app, "Shell Test"), (e2e::Size{1260, 660}));
}

INSTANTIATE_TEST_SUITE_P(WindowSystems, ShellWindowSize,
                         testing::Values(e2e::WindowSystem::x11, e2e::WindowSystem::wayland),
                         testing::PrintToStringParamName());

}  // namespace

namespace {

// The default menu's shortcuts, typed as a user would, and the page's data kept in the
// application's own folder across a quit.
TEST(ShellShortcuts, CopyPasteAndQuitWithStatusZeroKeepingThePagesData) {
  auto desktop = std::make_shared<e2e::VirtualDesktop>();
  {
    e2e::AppSession first(desktop, {SHELL_TEST_HOST});
    e2e::XDisplay x(desktop->display());
    first.evaluate(R"((() => {
      for (const id of ['from', 'to']) document.body.append(Object.assign(document.createElement('input'), { id }));
      document.getElementById('from').value = 'скопировано';
      document.getElementById('from').select();
    })())");
    x.press("Shell Test", {"Control_L", "c"});
    first.evaluate("document.getElementById('to').focus()");
    x.press("Shell Test", {"Control_L", "v"});
    first.wait_until("document.getElementById('to').value === 'скопировано'");

    first.evaluate("localStorage.setItem('outputDir', '/kept/folder')");
    x.press("Shell Test", {"Control_L", "q"});
    EXPECT_EQ(first.wait_for_exit(std::chrono::seconds(30)), 0) << first.log();
  }
  EXPECT_TRUE(
      g_file_test((desktop->home() + "/.local/share/com.local.kestrelbay.shelltest").c_str(), G_FILE_TEST_IS_DIR));
  e2e::AppSession second(desktop, {SHELL_TEST_HOST});
  EXPECT_EQ(second.evaluate("localStorage.getItem('outputDir')"), "\"/kept/folder\"");
}

}  // namespace

namespace {

// A reload replaces the page, and the new one numbers its callbacks from 1 again: what the old page
// registered (a listener, a channel) no longer reaches the window, and the application is told of
// the replacement (not of the window's first page).
TEST(ShellReload, TheNewPageGetsNothingOfWhatTheOldOneRegisteredAndTheApplicationIsTold) {
  e2e::AppSession app(SHELL_TEST_HOST);
  EXPECT_EQ(app.evaluate("__SHELL__.core.invoke('replacements')"), "[]");
  EXPECT_EQ(app.evaluate(R"((async () => {
    await __SHELL__.event.listen('ping', () => {});
    const channel = new __SHELL__.core.Channel();
    await __SHELL__.core.invoke('hold', { onProgress: channel });
    return channel.id;
  })())"),
            "2");

  app.reload();
  EXPECT_EQ(app.evaluate("__SHELL__.core.invoke('replacements')"), R"(["main"])");
  // The new page's listener takes the old one's number, spare callbacks the numbers after it (the
  // held channel's among them): each catches what still reached the old page's registrations.
  app.evaluate(R"((async () => {
    window.pings = 0;
    window.stray = [];
    await __SHELL__.event.listen('ping', () => { pings += 1; });
    for (let i = 0; i < 10; i++) {
      const id = __SHELL_IPC__.callback((value) => stray.push([id, value]));
    }
    await __SHELL__.event.emit('ping', 1);
    await __SHELL__.core.invoke('send_held');
  })())");
  // Deliveries keep the order in which the shell queues them: once a later channel has ended,
  // whatever was sent to the held one has come in.
  app.evaluate(R"(new Promise((resolve) => {
    const channel = new __SHELL__.core.Channel();
    channel.onend = resolve;
    __SHELL__.core.invoke('progress', { onProgress: channel, count: 1 });
  }))");
  EXPECT_EQ(app.evaluate("pings"), "1") << "one emit reaches the new page's handler once";
  EXPECT_EQ(app.evaluate("stray"), "[]");
}

}  // namespace
