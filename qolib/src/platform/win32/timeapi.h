// Stand-in: Win32 multimedia timer and sleep (timeGetTime, timeBeginPeriod, timeEndPeriod, Sleep).
// Test configuration and injection: timeapi_test_config.h.
#pragma once

#include "platform/win32/windef.h"

typedef UINT MMRESULT;
#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u

// Milliseconds of a monotonic clock, wrapping modulo 2^32 (plus the test offset, or the
// manual test time when one is set).
DWORD timeGetTime();

// Requests a timer resolution in milliseconds (1..1000; otherwise TIMERR_NOCANDO). Linux
// timers are already fine-grained: only the request depth is counted, for tests.
MMRESULT timeBeginPeriod(UINT periodMs);
// Ends a request made with the same period; TIMERR_NOCANDO when none is outstanding.
MMRESULT timeEndPeriod(UINT periodMs);

// Suspends the calling thread for at least ms milliseconds (0 yields). A test hook can
// replace it (timeapi_test_config.h).
void Sleep(DWORD ms);
