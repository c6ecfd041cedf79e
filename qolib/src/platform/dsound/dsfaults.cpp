/*
 * Keeps one injected failure per call kind behind a mutex; QoDsTakeFault reads and counts down
 * what QoDsFailCall set.
 */
#include "platform/dsound/dsfaults.h"

#include <mutex>

namespace {

struct TFault {
  HRESULT mCode = DS_OK;
  int mCount = 0;  // -1: until cleared
};

std::mutex gFaultMutex;
TFault gFaults[kQoDsCallCount];

}  // namespace

void QoDsFailCall(TQoDsCall call, HRESULT code, int count) {
  if (call < 0 || call >= kQoDsCallCount) return;
  std::lock_guard<std::mutex> hold(gFaultMutex);
  // Replaces any earlier fault of this kind; a count of 0 disarms it.
  gFaults[call].mCode = code;
  gFaults[call].mCount = count;
}

void QoDsClearFailures() {
  std::lock_guard<std::mutex> hold(gFaultMutex);
  for (TFault& f : gFaults) f = TFault();
}

HRESULT QoDsTakeFault(TQoDsCall call) {
  std::lock_guard<std::mutex> hold(gFaultMutex);
  TFault& f = gFaults[call];
  if (f.mCount == 0) return DS_OK;
  // A count of 2 fails two calls and then yields DS_OK; -1 is never decremented.
  if (f.mCount > 0) --f.mCount;
  return f.mCode;
}
