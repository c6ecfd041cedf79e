#include "platform/win32/processexit.h"

#include <atomic>

#include "platform/win32/processapi.h"
#include "platform/win32/processexit_test_config.h"

namespace {
std::atomic<TQoExitHook> gExitHook{nullptr};
}

void QoSetExitHook(TQoExitHook hook) { gExitHook.store(hook); }

void QoFatalExit(UINT code) {
  if (TQoExitHook hook = gExitHook.load()) hook(code);
  // A hook that returned still ends the process: the caller relies on not coming back.
  ExitProcess(code);
}
