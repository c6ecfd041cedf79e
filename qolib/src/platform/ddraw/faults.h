// Fault injection shared by the DirectDraw, Direct3D and D3DX stand-ins: a table of
// calls that are made to fail with a chosen result. Tests reach it through the
// interface's own test-config header.
#pragma once

#include <mutex>
#include <unordered_map>

#include "platform/win32/windef.h"

class TQoFaultTable {
 public:
  // The next `count` calls of `call` (after `skip` successful ones) return `result`.
  // count < 0: every call from then on.
  void Fail(int call, HRESULT result, int count, int skip);
  // The injected result of this call, or 0 when it runs normally. Counts the call.
  HRESULT Take(int call);
  // How many times the call was made since the last Reset.
  int Calls(int call) const;
  void Reset();

 private:
  struct TEntry {
    HRESULT result = 0;
    int count = 0;
    int skip = 0;
  };
  mutable std::mutex mMutex;
  std::unordered_map<int, TEntry> mEntries;
  std::unordered_map<int, int> mCalls;
};
