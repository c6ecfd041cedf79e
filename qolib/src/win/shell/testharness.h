// The test harness hook of the game entry point: a library "qoHarness" in the
// executable's folder whose export "TestHook" may replace the command line and names a
// window that is told when the game ends. Without the library or the export there is no
// harness.
#pragma once

#include "platform/win32/wintypes.h"

// The harness's TestHook: gets the address of the command-line pointer, returns its window.
typedef HWND (*TTestHookFunction)(const char** commandLine);

// Loads the harness (by absolute path, from the executable's folder only) and calls its
// hook; true when there was a harness.
bool LoadTestHarness(const char** commandLine);
// Posts the quit message to the harness window, if any.
void NotifyTestHarness();
