/*
 * Drives one program under test through its page. The constructor picks a free loopback port for
 * WebKit's inspector, adds a marker unique to this session to the program's environment, spawns
 * the program on the desktop, connects a PageInspector and polls until the program's own page has
 * loaded. evaluate, wait_until and reload go through the inspector, while pid, signal and
 * wait_for_exit act on the spawned subprocess. stop runs from the destructor and from a failed
 * start. It drops the inspector before the process, then asks
 * kb_test::stop_processes_with_environment to end the processes that carry the marker.
 */
#include "app_session.h"

#include "support/processes.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

// Long enough for any evaluation of a page that answers at all.
constexpr std::chrono::milliseconds evaluation_timeout = 5s;

// The marker is NAME=value text. The desktop root plus a process-wide counter keeps successive
// sessions on one desktop apart: the second session on a desktop ends in "#2". The counter is
// atomic, so sessions started on different threads still get different numbers.
std::string new_session_marker(const VirtualDesktop& desktop) {
  static std::atomic<int> sessions = 0;
  return "KB_E2E_SESSION=" + desktop.root() + "#" + std::to_string(++sessions);
}

}  // namespace

AppSession::AppSession(std::shared_ptr<VirtualDesktop> desktop, std::vector<std::string> argv,
                       std::map<std::string, std::string> environment, std::chrono::milliseconds start_timeout)
    : desktop_(std::move(desktop)), marker_(new_session_marker(*desktop_)) {
  const int port = free_loopback_port();
  environment["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:" + std::to_string(port);
  // The marker is split at its first '=' into a variable name and its value, so it reaches the
  // program as an ordinary environment variable.
  const auto equals = marker_.find('=');
  environment[marker_.substr(0, equals)] = marker_.substr(equals + 1);
  // The deadline is taken before the spawn, so starting the process, finding the inspector and
  // waiting for the page all share one start_timeout. If the inspector used it all, wait_until
  // gets a negative timeout and throws at once.
  const auto deadline = std::chrono::steady_clock::now() + start_timeout;
  process_ = desktop_->spawn(argv, environment);
  try {
    inspector_ = std::make_unique<PageInspector>(port, start_timeout);
    // The view's first document is an empty one, complete at once; the program's page replaces it.
    wait_until("location.href !== 'about:blank' && document.readyState === 'complete'",
               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  } catch (const std::exception& error) {
    // The error goes up carrying everything the program printed, so a failed start shows why in
    // the test report.
    const std::string output = log();
    stop();
    throw std::runtime_error(std::string(error.what()) + "\n--- program output ---\n" + output);
  }
}

AppSession::~AppSession() { stop(); }

void AppSession::stop() {
  // The inspector goes first, while the program still runs, and the subprocess handle second.
  inspector_.reset();
  process_.reset();
  // WebKit's helpers notice their program's death only a moment later, and write into its HOME
  // meanwhile.
  if (!kb_test::stop_processes_with_environment(marker_))
    std::cerr << "processes started by " << marker_ << " outlived it\n";
}

int AppSession::pid() const {
  const char* identifier = g_subprocess_get_identifier(process_.get());
  // GIO gives no identifier once the process has ended, which becomes 0 here.
  return identifier ? std::atoi(identifier) : 0;
}

void AppSession::wait_until(std::string_view expression, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last;
  while (std::chrono::steady_clock::now() < deadline) {
    // While the page is still loading its script context may be replaced under an evaluation.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    try {
      // Each evaluation gets at least 1 ms and at most evaluation_timeout, so one unanswered
      // evaluation cannot use up the whole wait. For example, with 20 s left it gets 5 s, and with
      // 0.3 s left it gets 300 ms.
      last = evaluate(expression, std::clamp(left, std::chrono::milliseconds(1), evaluation_timeout));
    } catch (const std::runtime_error& error) {
      // A failure counts as "not yet", and its text is what the timeout message reports as the
      // last value.
      last = error.what();
    }
    if (last == "true") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("timed out waiting for " + std::string(expression) + " (last value " + last + ")");
}

void AppSession::reload(std::chrono::milliseconds timeout) {
  // The reload may replace the page before the inspector has handed over the evaluation's value.
  try {
    // The flag is set in the current document and the reload is scheduled for later, so the
    // evaluation can still return undefined. The fresh window of the new document has no such
    // flag, which tells the two documents apart.
    evaluate("window.replacedByReload = true, setTimeout(() => location.reload()), undefined", 2s);
  } catch (const std::runtime_error&) {
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      // This is true only in a document without the flag that has finished loading. A reply from
      // the old document, or a failure while it is being replaced, counts as not yet.
      last = evaluate("!window.replacedByReload && document.readyState === 'complete'", 2s);
    } catch (const std::runtime_error& error) {
      last = error.what();
    }
    if (last == "true") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("timed out waiting for the reloaded page (last value " + last + ")");
}

std::optional<int> AppSession::wait_for_exit(std::chrono::milliseconds timeout) {
  // The callback writes into this stack object. The loop below runs until the callback has run, so
  // the object outlives it even after a cancel.
  struct Wait {
    bool settled = false;
    bool exited = false;
  } wait;
  GCancellable* cancellable = g_cancellable_new();
  g_subprocess_wait_async(
      process_.get(), cancellable,
      [](GObject* process, GAsyncResult* result, gpointer data) {
        auto& wait = *static_cast<Wait*>(data);
        wait.exited = g_subprocess_wait_finish(G_SUBPROCESS(process), result, nullptr);
        wait.settled = true;
      },
      &wait);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The async wait is dispatched on the thread-default context at the time of the call, which is
  // the inspector's context while one exists, so that same context is iterated here.
  GMainContext* context = g_main_context_get_thread_default();
  while (!wait.settled) {
    // Past the deadline the wait is cancelled, so the callback still runs and the finish call
    // reports failure. The result is then nullopt rather than a status.
    if (std::chrono::steady_clock::now() > deadline) g_cancellable_cancel(cancellable);
    if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  g_object_unref(cancellable);
  if (!wait.exited) return std::nullopt;
  // A program that ended by a signal rather than by exiting gives -1.
  return g_subprocess_get_if_exited(process_.get()) ? g_subprocess_get_exit_status(process_.get()) : -1;
}

void AppSession::signal(int number) const { g_subprocess_send_signal(process_.get(), number); }

std::string AppSession::log() const {
  // The whole log file is read as it stands; an unreadable file gives an empty string.
  std::ifstream in(desktop_->log_path());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace e2e
