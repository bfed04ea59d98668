/*
 * Reads /proc to see how the test's processes stand. proc_stat_fields splits a stat line after the
 * command name, and parent_of, is_alive and live_group_members read the state, parent and group
 * from those fields. process_ids lists the numeric entries of /proc; processes_with_environment
 * scans the environ of each live one, and stop_processes_with_environment kills what it finds
 * again and again through eventually. wait_until_exited and group_ends poll instead of blocking,
 * and wait_until_exited leaves the child unreaped.
 */
#include "support/processes.h"

#include "support/waiting.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kb_test {

std::vector<std::string> proc_stat_fields(pid_t pid, std::optional<pid_t> thread) {
  const std::string process = "/proc/" + std::to_string(pid);
  std::ifstream in(thread ? process + "/task/" + std::to_string(*thread) + "/stat" : process + "/stat");
  std::string line;
  // A process that is gone gives no line and so no fields, which the callers read as not alive.
  if (!std::getline(in, line)) return {};
  // The command name sits in parentheses and may itself hold ')', so the search is for the last
  // one; +2 skips it and the following space, so "7 (a) b) S 1 7" leaves "S 1 7".
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

std::vector<pid_t> process_ids() {
  std::vector<pid_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only names made entirely of digits are processes; entries such as "self" are skipped.
    if (name.find_first_not_of("0123456789") == std::string::npos) ids.push_back(std::stoi(name));
  }
  return ids;
}

pid_t parent_of(pid_t pid) {
  const auto fields = proc_stat_fields(pid);
  return fields.size() > 1 ? std::stoi(fields[1]) : 0;
}

bool is_alive(pid_t pid) {
  const auto fields = proc_stat_fields(pid);
  // A state of "Z" (zombie) or "X" (dead) counts as not alive, as does an empty field list.
  return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

std::vector<pid_t> live_group_members(pid_t group) {
  std::vector<pid_t> members;
  for (const pid_t pid : process_ids()) {
    const auto fields = proc_stat_fields(pid);
    // The group is compared as text with its decimal form; the size check guards rows with fewer
    // than three fields.
    if (fields.size() > 2 && fields[2] == std::to_string(group) && fields[0] != "Z" && fields[0] != "X")
      members.push_back(pid);
  }
  return members;
}

std::uint64_t written_into_folder(pid_t pid, const std::string& folder) {
  const std::string process = "/proc/" + std::to_string(pid);
  std::uint64_t furthest = 0;
  std::error_code error;
  // With the error_code overload, a process that has gone ends the loop at once, and 0 is
  // returned.
  for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", error)) {
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    // Matching on folder + "/" keeps "/tmp/a" from matching files under "/tmp/ab".
    if (error || !target.native().starts_with(folder + "/")) continue;
    std::ifstream info(process + "/fdinfo/" + entry.path().filename().native());
    // fdinfo holds "pos:" followed by the descriptor's offset; the first one found is taken for
    // each descriptor.
    for (std::string field; info >> field;) {
      if (field != "pos:") continue;
      std::uint64_t position = 0;
      info >> position;
      furthest = std::max(furthest, position);
      break;
    }
  }
  return furthest;
}

void wait_until_exited(pid_t child) {
  siginfo_t info{};
  // WNOWAIT leaves the child reapable. WNOHANG returns 0 with si_pid still 0 while it runs, and
  // the loop also stops if waitid fails.
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool group_ends(pid_t group, std::chrono::milliseconds timeout) {
  return eventually([&] { return live_group_members(group).empty(); }, timeout, std::chrono::milliseconds(1));
}

std::vector<pid_t> processes_with_environment(std::string_view entry) {
  std::vector<pid_t> found;
  for (const pid_t pid : process_ids()) {
    // This process is never counted, even when its own environment holds the entry.
    if (pid == ::getpid() || !is_alive(pid)) continue;
    // Unreadable once the process is gone (or a zombie): it then no longer counts.
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');) {
      // The whole "NAME=value" text must match; a variable that only starts with it does not
      // count.
      if (variable == entry) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

bool stop_processes_with_environment(std::string_view entry, std::chrono::milliseconds timeout) {
  // A dying process stops showing its environment before it stops running: the killed ones are
  // followed by their ids until they are gone.
  std::vector<pid_t> killed;
  return eventually(
      [&] {
        // In each round everything still listed is killed and remembered; a pid leaves the killed
        // list only once it is no longer alive, and the round succeeds only when nothing is listed
        // and nothing killed is left.
        const auto left = processes_with_environment(entry);
        for (const pid_t pid : left) ::kill(pid, SIGKILL);
        killed.insert(killed.end(), left.begin(), left.end());
        std::erase_if(killed, [](pid_t pid) { return !is_alive(pid); });
        return left.empty() && killed.empty();
      },
      timeout, std::chrono::milliseconds(10));
}

}  // namespace kb_test
