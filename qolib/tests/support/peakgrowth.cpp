/*
 * Measures by how many kB a piece of work raises the peak of resident memory. The work runs in a
 * forked child, so its effects on memory stay out of the calling process, and the result is -1
 * when the measurement fails.
 */
#include "peakgrowth.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A line of /proc/self/status in kB ("VmHWM"); -1 when missing.
long StatusKb(const char* key) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const size_t n = strlen(key);
  while (kb < 0 && fgets(line, sizeof line, f))
    if (strncmp(line, key, n) == 0 && line[n] == ':') kb = atol(line + n + 1);
  fclose(f);
  return kb;
}

}  // namespace

long PeakGrowthKb(const std::function<void()>& work) {
  // The child's answer travels back through a shared page.
  long* shared = (long*)mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return -1;
  *shared = -1;
  const pid_t child = fork();
  if (child == 0) {
    // Gives free heap pages back first; otherwise the work could reuse them and its growth would
    // look too small.
    malloc_trim(0);
    if (FILE* f = fopen("/proc/self/clear_refs", "w")) {  // the peak starts afresh
      fputs("5", f);
      fclose(f);
    }
    const long start = StatusKb("VmHWM");
    work();
    const long end = StatusKb("VmHWM");
    if (start >= 0 && end >= start) *shared = end - start;
    // Leaves without the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be written twice.
    _exit(0);
  }
  int status = 0;
  // A child killed by a signal counts as failed.
  const bool ran = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
  const long kb = ran ? *shared : -1;
  munmap(shared, sizeof(long));
  return kb;
}
