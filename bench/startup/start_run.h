#pragma once
// One start of a program on the benchmark's desktop, with WebKit's remote inspector on: how long
// its page took to load, seen from the page's own navigation timing against the moment the
// driver started the process, and the peak memory of its processes shortly after.

#include "process_figures.h"

#include "virtual_desktop.h"

#include <chrono>
#include <string>
#include <vector>

namespace startup_bench {

struct StartFigures {
  double dom_content_loaded_ms = 0;  // process start to the end of DOMContentLoaded
  double load_ms = 0;                // process start to the end of the load event
  double seen_ms = 0;                // process start to the driver seeing the page complete
  PeakMemory memory;
};

// Starts `argv`, waits for its page, lets it `settle`, reads the memory and ends the program
// with all its processes.
StartFigures measure_start(const e2e::VirtualDesktop& desktop, const std::vector<std::string>& argv,
                           std::chrono::milliseconds settle);

}  // namespace startup_bench
