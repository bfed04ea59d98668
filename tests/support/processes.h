#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb_test {

// The fields of a process's stat file in /proc (or, given a thread, of that thread's) after the
// command name, which may itself hold spaces and parentheses: [0] state, [1] parent, [2] process
// group, ... [11] user time, [12] system time, in clock ticks. Empty when the process is gone.
std::vector<std::string> proc_stat_fields(pid_t pid, std::optional<pid_t> thread = std::nullopt);

// The ids of the processes that /proc lists now.
std::vector<pid_t> process_ids();

// The parent of a process, or 0 when it is gone.
pid_t parent_of(pid_t pid);

// The processes of a group that have not died: zombies count as dead.
std::vector<pid_t> live_group_members(pid_t group);
bool is_alive(pid_t pid);

// Waits until the child has exited, without reaping it.
void wait_until_exited(pid_t child);

// The furthest position of the process's descriptors open on files in the folder (also on one
// without a name there, made with O_TMPFILE): how far it has written into them. 0 when there is
// none.
std::uint64_t written_into_folder(pid_t pid, const std::string& folder);

// SIGKILL reaches every process of a group at once, but they leave a moment later: true once none
// of the group is alive, false if some still are after the timeout.
bool group_ends(pid_t group, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The live processes other than this one that started with `entry` ("NAME=value") in their
// environment: a program's descendants inherit it, also those that its death leaves orphaned.
std::vector<pid_t> processes_with_environment(std::string_view entry);

// Kills the processes that processes_with_environment finds, again while new ones appear, until
// none is left and every one killed has died; false if some are still alive after the timeout.
bool stop_processes_with_environment(std::string_view entry,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace kb_test
