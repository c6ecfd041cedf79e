// Test configuration of the timer stand-in (timeapi.h). Not for engine code.
#pragma once

#include "platform/win32/windef.h"

// Added to every timeGetTime() result (modulo 2^32): lets a test reach the 2^32 wrap.
void QoTimeSetOffset(DWORD offset);
DWORD QoTimeGetOffset();

// Manual time: while on, timeGetTime() returns the manual value (the offset is not added)
// and the default Sleep advances the manual value instead of sleeping. Timed mutex waits
// (WaitForSingleObject) always measure real time.
void QoTimeSetManual(bool on, DWORD startValue = 0);
bool QoTimeIsManual();
void QoTimeSetManualValue(DWORD value);
void QoTimeAdvance(DWORD ms);

// Replaces Sleep; null restores the default (real sleep, or manual advance in manual mode).
typedef void (*TQoSleepHook)(DWORD ms);
void QoTimeSetSleepHook(TQoSleepHook hook);

// Outstanding timeBeginPeriod requests (all periods together).
int QoTimeGetPeriodDepth();

// Back to real time: offset 0, manual off, no hook, period depth 0.
void QoTimeReset();
