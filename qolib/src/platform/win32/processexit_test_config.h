// Test configuration of the fatal process exit (processexit.h). Not for engine code.
#pragma once

#include "platform/win32/windef.h"

// Called instead of ExitProcess; it must not return (throw to leave). Null: ExitProcess.
typedef void (*TQoExitHook)(UINT code);
void QoSetExitHook(TQoExitHook hook);
