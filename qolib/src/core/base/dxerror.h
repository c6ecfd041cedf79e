// The one log line for a failed DirectX call (display and sound alike):
// "DX Error:  (0x<code>), File <file>, Line <line>". The out-of-video-memory report that
// comes before it is each caller's own.
#pragma once

#include "core/base/qotypes.h"

void LogDxError(i32 result, const char* file, int line);
