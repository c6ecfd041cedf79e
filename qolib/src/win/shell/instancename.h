// The name that identifies one installed game among running processes: the executable's
// short path, lower-cased, without its separators and drive colon. Two paths that differ
// only in letter case are the same game.
#pragma once

#include "core/base/tstr.h"

TStr MakeInstanceName(const TStr& shortExePath);
// The single-instance mutex: "Global\" (shared between processes) + name + "_MUTEX".
TStr MakeInstanceMutexName(const TStr& instanceName);
// The engine window's class: name + "_WNDCLASS".
TStr MakeWindowClassName(const TStr& instanceName);
