#pragma once
// One program under test in a real window: a private desktop, the program started on it with the
// remote inspector on a free loopback port, and a driver for its page.
//
//   e2e::AppSession app(SHELL_TEST_HOST);                  // starts and waits for the page
//   EXPECT_EQ(app.evaluate("1 + 1"), "2");                  // values come back as JSON text
//   app.wait_until("document.title === 'x'");              // polls an expression until true
//
// In CTest, run GUI tests with ASAN_OPTIONS=detect_leaks=0 (GTK and WebKit leak at exit).

#include "page_inspector.h"
#include "time_limit.h"
#include "virtual_desktop.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class AppSession {
 public:
  // Starts `argv` on `desktop` and waits until its page (not the view's first, empty document)
  // has loaded, by default as long as the test's time limit allows. Sessions that share a desktop
  // share its HOME, one after the other: a session ends with every process its program started gone.
  AppSession(std::shared_ptr<VirtualDesktop> desktop, std::vector<std::string> argv,
             std::map<std::string, std::string> environment = {},
             std::chrono::milliseconds start_timeout = start_wait());
  explicit AppSession(std::string executable)
      : AppSession(std::make_shared<VirtualDesktop>(), std::vector<std::string>{std::move(executable)}) {}
  ~AppSession();

  std::string evaluate(std::string_view expression, std::chrono::milliseconds timeout = 20s) {
    return inspector_->evaluate(expression, timeout);
  }
  // A command call from the page: {"ok":value} or {"error":text}.
  std::string call(std::string_view command, std::string_view args = "{}") {
    return evaluate("__SHELL__.core.invoke('" + std::string(command) + "', " + std::string(args) +
                    ").then((ok) => ({ ok }), (error) => ({ error }))");
  }
  // Polls `expression` until it gives true (an evaluation that fails counts as not yet); throws
  // with the last value or failure at the deadline. Each evaluation has a few seconds of its own:
  // the inspector never answers for a promise that a reload destroyed.
  void wait_until(std::string_view expression, std::chrono::milliseconds timeout = 20s);

  // Reloads the page as location.reload() does and waits until the new document has loaded. Each
  // look at the page has a short timeout of its own: the inspector never answers an evaluation
  // whose promise the reload destroyed.
  void reload(std::chrono::milliseconds timeout = 30s);

  const VirtualDesktop& desktop() const { return *desktop_; }
  // The program's process id; 0 once it has ended.
  int pid() const;
  // The program's exit status once it has ended by itself, or nothing at the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  // What the program wrote to standard output and error so far.
  std::string log() const;
  // Sends the program a signal, as the system does when the user logs out.
  void signal(int number) const;

 private:
  // Stops the program and every process it started.
  void stop();

  std::shared_ptr<VirtualDesktop> desktop_;
  std::string marker_;  // in the environment of the program and of all it starts
  Subprocess process_;
  std::unique_ptr<PageInspector> inspector_;
};

}  // namespace e2e
