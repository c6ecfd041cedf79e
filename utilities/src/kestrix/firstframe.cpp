/*
 * Takes two clock readings at the first call and writes them to a file the environment names. The
 * flag is set before that variable is looked up, so setting it later has no effect.
 */
#include "firstframe.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "core/files/safewriter.h"

namespace {

long long Nanoseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace

void NoteFirstFrame() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  const char* path = std::getenv(kFirstFrameFileVariable);
  if (!path || !*path) return;
  char line[64];
  const int size = std::snprintf(line, sizeof line, "%lld %lld\n", Nanoseconds(CLOCK_MONOTONIC),
                                 Nanoseconds(CLOCK_PROCESS_CPUTIME_ID));
  WriteFileSafely(TStr(path), line, size_t(size));
}
