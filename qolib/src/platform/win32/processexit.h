// Stand-in: how the engine ends the process after a fatal failure. Always ExitProcess in
// a program; a test installs a hook (processexit_test_config.h) that records the code
// and leaves by throwing, so the fatal path can be checked without ending the test.
#pragma once

#include "platform/win32/windef.h"

[[noreturn]] void QoFatalExit(UINT code);
