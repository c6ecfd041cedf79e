/*
 * Decides for each counted call whether it fails, using one entry per call number, so that a
 * second Fail replaces the first.
 */
#include "platform/ddraw/faults.h"

void TQoFaultTable::Fail(int call, HRESULT result, int count, int skip) {
  std::lock_guard<std::mutex> lock(mMutex);
  mEntries[call] = TEntry{result, count, skip};
}

HRESULT TQoFaultTable::Take(int call) {
  std::lock_guard<std::mutex> lock(mMutex);
  ++mCalls[call];
  auto it = mEntries.find(call);
  if (it == mEntries.end()) return 0;
  TEntry& e = it->second;
  // With skip 1 and count 2, four calls give 0, result, result, 0.
  if (e.skip > 0) {
    --e.skip;
    return 0;
  }
  if (e.count == 0) return 0;
  if (e.count > 0) --e.count;
  return e.result;
}

int TQoFaultTable::Calls(int call) const {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mCalls.find(call);
  return it == mCalls.end() ? 0 : it->second;
}

void TQoFaultTable::Reset() {
  std::lock_guard<std::mutex> lock(mMutex);
  mEntries.clear();
  mCalls.clear();
}
