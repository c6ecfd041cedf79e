/* A test harness library for the game entry point: it replaces the command line and
   names the window (hex in QO_TEST_HARNESS_WINDOW) that hears the game end. Its
   extension keeps it out of the shell test program. */
#include <stdint.h>
#include <stdlib.h>

static const char kCommandLine[] = "--multiple options=fromharness=1";

void* TestHook(const char** commandLine) {
  *commandLine = kCommandLine;
  const char* window = getenv("QO_TEST_HARNESS_WINDOW");
  return window ? (void*)(uintptr_t)strtoull(window, NULL, 16) : NULL;
}
