// Test configuration of the shell stand-in (shellapi.h): the spawner that would start
// a program, so that tests see the argument vector and no browser is launched.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Starts argv[0] (an absolute path, or "xdg-open") with the arguments; true when it
// started. Null restores posix_spawn.
using TQoSpawner = std::function<bool(const std::vector<std::string>& argv)>;
void QoShellSetSpawner(TQoSpawner spawner);
