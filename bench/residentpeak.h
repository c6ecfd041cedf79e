// The process's resident memory as /proc tells it, for benchmarks that print peaks.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

// The resident peak starts again from the present size.
inline void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// kB of the named line of /proc/self/status ("VmRSS:", "VmHWM:").
inline double StatusKb(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name, 0) == 0) return std::stod(line.substr(line.find(':') + 1));
  return 0;
}
