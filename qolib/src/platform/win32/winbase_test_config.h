// Test configuration of the global memory stand-in (winbase.h). Not for engine code.
#pragma once

// The next `count` GlobalAlloc calls fail with ERROR_NOT_ENOUGH_MEMORY (0: none).
void QoGlobalAllocFail(int count);
