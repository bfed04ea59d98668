#pragma once
// What a program's processes use: the peak resident memory (VmHWM) of its own process and of the
// WebKit helper processes it has started (the web process runs the page, the network process loads
// its resources), and processor time.

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace startup_bench {

// Command names of WebKit's helpers, cut to 15 bytes as the kernel keeps them.
inline constexpr std::string_view web_process = "WebKitWebProces";
inline constexpr std::string_view network_process = "WebKitNetworkPr";

struct PeakMemory {
  long ui_kib = 0;
  long web_kib = 0;  // all web processes together
  long network_kib = 0;
  int web_processes = 0;
};

// The live processes below `pid`, children first.
std::vector<pid_t> descendants(pid_t pid);

PeakMemory peak_memory(pid_t ui, const std::vector<pid_t>& helpers);

// The first helper whose command name starts with `name`, or 0.
pid_t helper_named(const std::vector<pid_t>& helpers, std::string_view name);

// Processor time (user and system) so far of all threads of a process, or of its main thread.
double cpu_ms(pid_t pid);
double main_thread_cpu_ms(pid_t pid);

}  // namespace startup_bench
