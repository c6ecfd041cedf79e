// Test configuration of the process stand-in (processapi.h). Not for engine code.
#pragma once

// The path GetModuleFileNameA reports in place of /proc/self/exe; null restores it.
void QoProcessSetModuleFileName(const char* path);
