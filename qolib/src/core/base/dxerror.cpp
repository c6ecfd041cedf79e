/*
 * Logs a DirectX result in hexadecimal with its source position.
 */
#include "core/base/dxerror.h"

#include "core/base/log.h"

void LogDxError(i32 result, const char* file, int line) {
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<u32>(result), file, line);
}
