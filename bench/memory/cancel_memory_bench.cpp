// Resident memory of the application over hundreds of downloads cancelled by real clicks, against
// the same program without its bound on the heap. Both run at once, each on a desktop of its own,
// and take turns, one download and its cancel each, so that the machine's load falls on both
// alike; their memory is printed every few cycles.
//   cancel_memory_bench [cycles, default 300] [cycles between samples, default 25]

#include "cancel_loop.h"

#include "support/files.h"

#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string load_average() {
  std::string text = kb_test::read_file("/proc/loadavg");
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

double mib(long kib) { return static_cast<double>(kib) / 1024; }

void print_row(const std::string& cycles, const memory_bench::CancelLoop& bounded,
               const memory_bench::CancelLoop& unbounded) {
  const double with = mib(bounded.resident_kib()), without = mib(unbounded.resident_kib());
  std::printf("%-8s %14.1f %16.1f %11.1f\n", cycles.c_str(), with, without, without - with);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::stoi(argv[1]) : 300;
  const int every = argc > 2 ? std::stoi(argv[2]) : 25;
  std::printf("load average before: %s\n", load_average().c_str());

  memory_bench::CancelLoop bounded(KESTREL_BAY_EXECUTABLE);
  memory_bench::CancelLoop unbounded(UNBOUNDED_HEAP_EXECUTABLE);
  // The windows' first drawing and the page's start settle before the first figure.
  std::this_thread::sleep_for(2s);

  std::printf("\nresident memory (VmRSS) of the program, MiB, after cycles of download and cancel\n");
  std::printf("%-8s %14s %16s %11s\n", "cycles", "bounded heap", "unbounded heap", "difference");
  print_row("start", bounded, unbounded);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    bounded.cycle();
    unbounded.cycle();
    if (cycle % every == 0 || cycle == cycles) print_row(std::to_string(cycle), bounded, unbounded);
  }

  std::printf("\nclicks repeated (no effect in time): %d bounded, %d unbounded\n", bounded.repeated_clicks(),
              unbounded.repeated_clicks());
  std::printf("load average after: %s\n", load_average().c_str());
  return 0;
}
