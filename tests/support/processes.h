#pragma once

#include <sys/types.h>

#include <vector>

namespace kb_test {

// The processes of a group that have not died: zombies count as dead.
std::vector<pid_t> live_group_members(pid_t group);
bool is_alive(pid_t pid);

// Waits until the child has exited, without reaping it.
void wait_until_exited(pid_t child);

}  // namespace kb_test
