/*
 * Reads per-process figures from /proc for the start-up benchmark. descendants walks one snapshot
 * of parent links to find a program's helper processes, peak_memory and helper_named pick among
 * them by the command name the kernel keeps, and the processor-time functions convert stat ticks
 * to milliseconds.
 */
#include "process_figures.h"

#include "support/processes.h"

#include <fstream>
#include <string>

#include <unistd.h>

namespace startup_bench {
namespace {

using kb_test::parent_of;
using kb_test::proc_stat_fields;
using kb_test::process_ids;

std::string proc_file(pid_t pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

// Adds fields 11 and 12 as user and system ticks and divides by the clock tick rate: 30 and 20
// ticks at 100 ticks per second give 500 ms. Fewer than 13 fields give 0.
double stat_cpu_ms(const std::vector<std::string>& fields) {
  if (fields.size() < 13) return 0;
  return static_cast<double>(std::stoll(fields[11]) + std::stoll(fields[12])) * 1e3 /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The VmHWM figure is in kB after its label; no such line gives 0.
long peak_kib(pid_t pid) {
  std::ifstream in(proc_file(pid, "status"));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return 0;
}

std::string command_name(pid_t pid) {
  std::ifstream in(proc_file(pid, "comm"));
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

// Breadth-first over one snapshot: each found process is matched against every parent pair, so
// children come before grandchildren, and processes started after the snapshot are missed.
std::vector<pid_t> descendants(pid_t pid) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (process, parent)
  for (const pid_t process : process_ids()) parents.emplace_back(process, parent_of(process));
  std::vector<pid_t> found{pid};
  for (std::size_t next = 0; next < found.size(); ++next)
    for (const auto& [process, parent] : parents)
      if (parent == found[next]) found.push_back(process);
  found.erase(found.begin());
  return found;
}

PeakMemory peak_memory(pid_t ui, const std::vector<pid_t>& helpers) {
  PeakMemory memory{.ui_kib = peak_kib(ui)};
  for (const pid_t helper : helpers) {
    const auto name = command_name(helper);
    if (name.starts_with(web_process)) {
      memory.web_kib += peak_kib(helper);
      ++memory.web_processes;
    } else if (name.starts_with(network_process)) {
      memory.network_kib += peak_kib(helper);
    }
  }
  return memory;
}

pid_t helper_named(const std::vector<pid_t>& helpers, std::string_view name) {
  for (const pid_t helper : helpers)
    if (command_name(helper).starts_with(name)) return helper;
  return 0;
}

double cpu_ms(pid_t pid) { return stat_cpu_ms(proc_stat_fields(pid)); }

// The thread whose id equals the process id is the main thread.
double main_thread_cpu_ms(pid_t pid) { return stat_cpu_ms(proc_stat_fields(pid, pid)); }

}  // namespace startup_bench
