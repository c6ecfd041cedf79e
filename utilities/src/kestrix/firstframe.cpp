#include "firstframe.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
  const long long wall = Nanoseconds(CLOCK_MONOTONIC);
  const long long cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  const std::string part = std::string(path) + ".part";
  std::FILE* file = std::fopen(part.c_str(), "w");
  if (!file) return;
  const bool written = std::fprintf(file, "%lld %lld\n", wall, cpu) > 0;
  if (std::fclose(file) == 0 && written) std::rename(part.c_str(), path);
}
