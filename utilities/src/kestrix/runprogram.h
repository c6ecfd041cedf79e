// Runs or starts a program: an argument vector, never a shell.
#pragma once

#include <string>
#include <vector>

struct TProgramResult {
  bool started = false;
  bool timedOut = false;  // killed after the time limit
  int exitCode = 0;       // 0 when it did not end by itself
  std::string output;     // standard output and standard error, at most the byte limit
};

// Starts argv[0] (found on PATH when it has no "/") with the arguments that follow; its
// standard input is this process's. Output is read while the program runs, so a full
// pipe never stalls it. After `timeoutMs` the program is killed and reaped.
TProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs = 3000, size_t maxOutput = 2000);
// Starts argv[0] (found on PATH when it has no "/") and leaves it running on its own; it
// is reaped when it ends. False when it could not be started.
bool StartProgram(const std::vector<std::string>& argv);
