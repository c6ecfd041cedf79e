// Stand-in internals: the kernel object behind a HANDLE, for stand-in modules that add
// kinds of objects (mutexes, threads, events). Not for engine code.
#pragma once

#include <memory>

#include "platform/win32/windef.h"

class TQoKernelObject {
 public:
  virtual ~TQoKernelObject();
  // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (after SetLastError).
  virtual DWORD Wait(DWORD ms) = 0;
};

// Adds a handle to the table for the object and returns it.
HANDLE QoAddHandle(std::shared_ptr<TQoKernelObject> object);
// The object of a live handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<TQoKernelObject> QoGetHandleObject(HANDLE handle);
// Live handles in the table (tests: leak checks).
int QoGetHandleCount();
