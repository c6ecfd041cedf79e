/*
 * Ties a mutex to a scope; a null handle counts as a failed wait, so nothing is released.
 */
#include "win/display/dxmouselock.h"

#include "platform/win32/handleapi.h"
#include "platform/win32/synchapi.h"

TDXMouseLock::TDXMouseLock(HANDLE mutex, bool limited)
    : mMutex(mutex), mResult(mutex ? WaitForSingleObject(mutex, limited ? 5 : INFINITE) : WAIT_FAILED) {}

TDXMouseLock::~TDXMouseLock() {
  if (IsHeld()) ReleaseMutex(mMutex);
}
