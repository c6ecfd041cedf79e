// The log line for a failed DirectSound call.
#pragma once

#include "platform/win32/windef.h"

// The DirectDraw out-of-video-memory code: the platform hears of it first.
constexpr HRESULT kDxOutOfVideoMemory = static_cast<HRESULT>(0x8876017Cu);

// Logs "DX Error:  (0x<code>), File <module>, Line <line>".
void ReportDxError(HRESULT result, const char* module, int line);

// Reports `result` when it failed; true when it succeeded.
inline bool CheckDx(HRESULT result, const char* module, int line) {
  if (result >= 0) return true;
  ReportDxError(result, module, line);
  return false;
}
