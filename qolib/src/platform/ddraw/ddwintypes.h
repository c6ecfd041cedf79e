// Stand-in: the COM base that the DirectDraw interfaces derive from; the shared Win32
// names come from platform/win32/wintypes.h.
#pragma once

#include <cstdint>

#include "platform/win32/wintypes.h"

// The base of every interface: a reference count.
class IUnknown {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;

 protected:
  virtual ~IUnknown() = default;
};
