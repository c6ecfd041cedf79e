/*
 * Keeps the installed window backend in an atomic pointer and substitutes one shared headless
 * instance while it is null.
 */
#include "platform/win32/winbackend.h"

#include <atomic>

namespace {
std::atomic<TQoWin32Backend*> gBackend{nullptr};
}  // namespace

TQoWin32Backend* QoWin32Backend() {
  static TQoWin32Backend headless;
  TQoWin32Backend* backend = gBackend.load();
  return backend ? backend : &headless;
}

void QoSetWin32Backend(TQoWin32Backend* backend) { gBackend = backend; }
