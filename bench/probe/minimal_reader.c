/* The floor for the probe: the least a program can do with the tool's answer. It starts the tool
 * (its arguments are this program's) with standard output piped, reads the whole output into
 * memory, growing the buffer by doubling, and waits for the tool's exit. Nothing else: no JSON,
 * no lists, no runtime. */

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int ends[2];
  if (pipe(ends) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[1], &actions, NULL, argv + 1, environ) != 0) return 1;
  close(ends[1]);

  size_t size = 0;
  size_t capacity = 65536;
  char* bytes = malloc(capacity);
  for (;;) {
    if (capacity - size < 65536) {
      capacity *= 2;
      bytes = realloc(bytes, capacity);
    }
    const ssize_t count = read(ends[0], bytes + size, capacity - size);
    if (count <= 0) break;
    size += (size_t)count;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  free(bytes);
  return size > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
