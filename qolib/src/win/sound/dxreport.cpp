/*
 * Logs a failed DirectX call, first telling the platform if video memory ran out.
 */
#include "win/sound/dxreport.h"

#include "core/base/dxerror.h"
#include "win/sound/soundplatform.h"

void ReportDxError(HRESULT result, const char* module, int line) {
  if (result == kDxOutOfVideoMemory) NotifySoundOutOfVideoMemory();
  LogDxError(result, module, line);
}
