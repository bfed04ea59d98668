// Start-up time and peak memory of the application against a bare GTK + WebKit program showing
// the same page, and the application's responsiveness while many probes run at once. Both
// programs start alternately on one private desktop; medians and ratios are printed as a table.
//   startup_bench [starts of each program, default 15; 0 for none] [responsiveness rounds, default 3]

#include "process_figures.h"
#include "responsiveness.h"
#include "start_run.h"

#include "support/files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using startup_bench::StartFigures;

constexpr int probes = 64;
constexpr const char* probed_link = "https://www.youtube.com/watch?v=abc123";

// A small answer that the probe turns into choices; the tool takes about a second, as the real
// one's network round trips do.
constexpr const char* answer =
    R"({"id":"abc123","title":"Кестрел Бэй","thumbnail":"https://i.ytimg.com/vi/abc123/hq.jpg","duration":213.5,)"
    R"("formats":[{"format_id":"140","ext":"m4a","protocol":"https","vcodec":"none","acodec":"mp4a.40.2","abr":129.5,"filesize":3456789},)"
    R"({"format_id":"137","ext":"mp4","protocol":"https","vcodec":"avc1.640028","acodec":"none","height":1080,"fps":30,"tbr":4400.1,"filesize":80000000}]})";

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const auto middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double median_of(const std::vector<StartFigures>& runs, const std::function<double(const StartFigures&)>& field) {
  std::vector<double> values;
  for (const auto& run : runs) values.push_back(field(run));
  return median(values);
}

std::string load_average() {
  std::string text = kb_test::read_file("/proc/loadavg");
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

void print_start_table(const std::vector<StartFigures>& bare, const std::vector<StartFigures>& app) {
  struct Row {
    const char* name;
    std::function<double(const StartFigures&)> field;
  };
  const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
  const Row rows[] = {
      {"start -> DOMContentLoaded, ms", [](const StartFigures& run) { return run.dom_content_loaded_ms; }},
      {"start -> load event, ms", [](const StartFigures& run) { return run.load_ms; }},
      {"start -> seen complete, ms", [](const StartFigures& run) { return run.seen_ms; }},
      {"UI process VmHWM, MiB", [&](const StartFigures& run) { return mib(run.memory.ui_kib); }},
      {"web process VmHWM, MiB", [&](const StartFigures& run) { return mib(run.memory.web_kib); }},
      {"network process VmHWM, MiB", [&](const StartFigures& run) { return mib(run.memory.network_kib); }},
      {"web processes", [](const StartFigures& run) { return run.memory.web_processes; }},
  };
  std::printf("\n%-32s %10s %10s %9s   (medians of %zu starts each)\n", "", "bare", "app", "app/bare", app.size());
  for (const auto& row : rows) {
    const double b = median_of(bare, row.field), a = median_of(app, row.field);
    std::printf("%-32s %10.1f %10.1f %8.3fx\n", row.name, b, a, a / b);
  }
}

void print_round(int number, const startup_bench::Responsiveness& round) {
  if (number == 1)
    std::printf(
        "\n%d fetch_video calls at once (tool takes 1 s); delays in ms: median / p99 / max (samples)\n"
        "%-5s %8s %4s  %-27s %-27s %-27s %-27s %s\n",
        probes, "round", "probes", "ok", "timer lateness, idle", "timer lateness, busy", "call round trip, idle",
        "call round trip, busy", "CPU ms while busy: UI main / UI / web");
  const auto delays = [](const startup_bench::Delays& d) {
    char text[40];
    std::snprintf(text, sizeof text, "%5.1f /%6.1f /%6.1f (%3d)", d.p50_ms, d.p99_ms, d.max_ms, d.samples);
    return std::string(text);
  };
  std::printf("%-5d %6.0fms %4d  %-27s %-27s %-27s %-27s %.0f / %.0f / %.0f\n", number, round.probes_ms,
              round.probes_answered, delays(round.timer_idle).c_str(), delays(round.timer_busy).c_str(),
              delays(round.call_idle).c_str(), delays(round.call_busy).c_str(), round.ui_main_thread_cpu_ms,
              round.ui_cpu_ms, round.web_cpu_ms);
}

// Starts both programs alternately and prints the medians.
void compare_starts(const e2e::VirtualDesktop& desktop, const std::vector<std::string>& bare_argv,
                    const std::vector<std::string>& app_argv, int starts) {
  constexpr auto settle = 1s;
  // One start of each first fills the caches (files, fonts, the shader and data folders).
  startup_bench::measure_start(desktop, bare_argv, settle);
  startup_bench::measure_start(desktop, app_argv, settle);
  std::vector<StartFigures> bare, app;
  for (int i = 0; i < starts; ++i) {
    // Alternating which goes first spreads any drift in the machine's load over both.
    if (i % 2 == 0) bare.push_back(startup_bench::measure_start(desktop, bare_argv, settle));
    app.push_back(startup_bench::measure_start(desktop, app_argv, settle));
    if (i % 2 == 1) bare.push_back(startup_bench::measure_start(desktop, bare_argv, settle));
    std::fprintf(stderr, "start %d: bare %.0f ms, app %.0f ms\n", i + 1, bare.back().dom_content_loaded_ms,
                 app.back().dom_content_loaded_ms);
  }
  print_start_table(bare, app);
}

}  // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::stoi(argv[1]) : 15;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  std::printf("load average before: %s\n", load_average().c_str());

  auto desktop = std::make_shared<e2e::VirtualDesktop>();
  // The application as installed, with its fake tool beside it; the page's files for the bare one.
  const std::string installed = desktop->root() + "/installed";
  fs::create_directories(installed);
  fs::copy_file(KESTREL_BAY_EXECUTABLE, installed + "/kestrel-bay");
  kb_test::write_file(desktop->root() + "/answer.json", answer);
  kb_test::write_executable(installed + "/yt-dlp", "#!/bin/sh\nsleep 1\ncat '" + desktop->root() + "/answer.json'\n");
  const std::string page = desktop->root() + "/page";
  fs::copy(KB_SOURCE_DIR "/ui", page);

  const std::vector<std::string> bare_argv{BARE_PAGE_EXECUTABLE, page};
  const std::vector<std::string> app_argv{installed + "/kestrel-bay"};
  if (starts > 0) compare_starts(*desktop, bare_argv, app_argv, starts);

  e2e::AppSession session(desktop, app_argv);
  const pid_t app_pid = startup_bench::helper_named(startup_bench::descendants(getpid()), "kestrel-bay");
  for (int i = 1; i <= rounds; ++i)
    print_round(i, startup_bench::measure_responsiveness(session, app_pid, probes, probed_link, 2s));

  std::printf("\nload average after: %s\n", load_average().c_str());
  return 0;
}
