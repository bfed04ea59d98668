#include "start_run.h"

#include "page_inspector.h"
#include "support/processes.h"
#include "support/waiting.h"

#include <algorithm>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace startup_bench {
namespace {

using namespace std::chrono_literals;

// Milliseconds since the epoch, the clock of the page's navigation timing.
double wall_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The view's first document is an empty one; the program's page replaces it, and an evaluation
// may fail while its script context is being replaced.
void wait_for_page(e2e::PageInspector& page) {
  const bool loaded = kb_test::eventually(
      [&] {
        try {
          return page.evaluate("location.href !== 'about:blank' && document.readyState === 'complete'") == "true";
        } catch (const std::runtime_error&) {
          return false;
        }
      },
      90s, 2ms);
  if (!loaded) throw std::runtime_error("the page did not load");
}

}  // namespace

StartFigures measure_start(const e2e::VirtualDesktop& desktop, const std::vector<std::string>& argv,
                           std::chrono::milliseconds settle) {
  const int port = e2e::free_loopback_port();
  const double started = wall_ms();
  e2e::Subprocess program =
      desktop.spawn(argv, {{"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(port)}});
  const pid_t pid = std::stoi(g_subprocess_get_identifier(program.get()));

  StartFigures figures;
  std::vector<pid_t> helpers;
  {
    e2e::PageInspector page(port, 90s);
    wait_for_page(page);
    figures.seen_ms = wall_ms() - started;
    std::istringstream stamps(
        page.evaluate("`${performance.timing.domContentLoadedEventEnd} ${performance.timing.loadEventEnd}`"));
    char quote = 0;
    double dom_content_loaded = 0, load = 0;
    stamps >> quote >> dom_content_loaded >> load;
    figures.dom_content_loaded_ms = dom_content_loaded - started;
    figures.load_ms = load - started;
    std::this_thread::sleep_for(settle);
    helpers = descendants(pid);
    figures.memory = peak_memory(pid, helpers);
  }
  program.reset();
  // The next start finds no process of this one still running.
  const bool ended = kb_test::eventually([&] { return std::ranges::none_of(helpers, kb_test::is_alive); }, 20s, 10ms);
  if (!ended) throw std::runtime_error("a helper process of " + argv.front() + " outlived it");
  return figures;
}

}  // namespace startup_bench
