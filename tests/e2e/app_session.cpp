#include "app_session.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

AppSession::AppSession(std::shared_ptr<VirtualDesktop> desktop, std::vector<std::string> argv,
                       std::map<std::string, std::string> environment, std::chrono::milliseconds start_timeout)
    : desktop_(std::move(desktop)) {
  const int port = free_loopback_port();
  environment["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:" + std::to_string(port);
  process_ = desktop_->spawn(argv, environment);
  try {
    inspector_ = std::make_unique<PageInspector>(port, start_timeout);
    // The view's first document is an empty one, complete at once; the program's page replaces it.
    wait_until("location.href !== 'about:blank' && document.readyState === 'complete'", start_timeout);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string(error.what()) + "\n--- program output ---\n" + log());
  }
}

AppSession::~AppSession() {
  inspector_.reset();
  process_.reset();
}

void AppSession::wait_until(std::string_view expression, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last;
  while (std::chrono::steady_clock::now() < deadline) {
    // While the page is still loading its script context may be replaced under an evaluation.
    try {
      last = evaluate(expression, timeout);
    } catch (const std::runtime_error& error) {
      last = error.what();
    }
    if (last == "true") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("timed out waiting for " + std::string(expression) + " (last value " + last + ")");
}

std::optional<int> AppSession::wait_for_exit(std::chrono::milliseconds timeout) {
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
  GMainContext* context = g_main_context_get_thread_default();
  while (!wait.settled) {
    if (std::chrono::steady_clock::now() > deadline) g_cancellable_cancel(cancellable);
    if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  g_object_unref(cancellable);
  if (!wait.exited) return std::nullopt;
  return g_subprocess_get_if_exited(process_.get()) ? g_subprocess_get_exit_status(process_.get()) : -1;
}

void AppSession::signal(int number) const { g_subprocess_send_signal(process_.get(), number); }

std::string AppSession::log() const {
  std::ifstream in(desktop_->log_path());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace e2e
