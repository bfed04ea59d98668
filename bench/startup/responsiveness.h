#pragma once
// The application's responsiveness while it probes many videos at once: the page starts
// `fetch_video` calls together while a 10 ms interval timer records how late it fires and a chain
// of cheap command calls (each answered on the main thread) records their round trips; the
// processor time its processes use meanwhile shows where the work goes.

#include "app_session.h"

#include <sys/types.h>

namespace startup_bench {

struct Delays {
  int samples = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
};

struct Responsiveness {
  double probes_ms = 0;  // from the first call to the last answer
  int probes_answered = 0;
  Delays timer_idle, timer_busy;  // the timer's lateness
  Delays call_idle, call_busy;    // a cheap call's round trip
  // Processor time used while the probes ran.
  double ui_main_thread_cpu_ms = 0;
  double ui_cpu_ms = 0;
  double web_cpu_ms = 0;
};

// Runs one round in the page of `app` (whose process is `pid`), idle for `idle` first; every
// probe asks about `link`.
Responsiveness measure_responsiveness(e2e::AppSession& app, pid_t pid, int probes, const std::string& link,
                                      std::chrono::milliseconds idle);

}  // namespace startup_bench
