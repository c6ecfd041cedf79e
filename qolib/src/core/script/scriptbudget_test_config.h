// Test configuration of the script limits (scriptbudget.h). Not for engine code.
#pragma once

#include "core/base/qotypes.h"

// The clock every limit reads, in nanoseconds, standing for the thread's CPU time and the
// wall clock alike, so that a run's time is work the test counts rather than the
// machine's speed. Null restores the real clocks.
typedef i64 (*TQoScriptTestClock)();
void QoScriptSetTestClock(TQoScriptTestClock clock);
