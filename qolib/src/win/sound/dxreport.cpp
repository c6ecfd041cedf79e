#include "win/sound/dxreport.h"

#include "core/base/log.h"
#include "win/sound/soundplatform.h"

void ReportDxError(HRESULT result, const char* module, int line) {
  if (result == kDxOutOfVideoMemory) NotifySoundOutOfVideoMemory();
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<unsigned>(result), module,
            line);
}
