// `bench_lua_peak PROGRAM ARGS...` runs the program as its child and writes
// the child's peak resident memory in kilobytes to file descriptor 3; it exits
// with the child's status. The workload benchmark starts every interpreter
// through it: a child created by a large process counts that process's
// resident pages in its own peak, a child of this small one almost none.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM ARGS...\n", argv[0]);
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    close(3);  // the report channel is ours alone
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  dprintf(3, "%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
