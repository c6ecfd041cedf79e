#include "win/shell/platformtime.h"

#include <atomic>

#include "core/base/clock.h"
#include "platform/win32/timeapi.h"
#include "win/shell/platformdata.h"

namespace {

// Engine time may be read from the sound worker as well as the GUI thread.
std::atomic<TPlatformData*> gTimeData{nullptr};

u32 PlatformTime() {
  TPlatformData* data = gTimeData.load();
  return data ? data->GetTime() : timeGetTime();
}

}  // namespace

void InstallPlatformTime(TPlatformData* data) {
  gTimeData.store(data);
  if (data) {
    SetTimeSource(&PlatformTime);
  } else if (GetTimeSource() == &PlatformTime) {
    SetTimeSource(nullptr);
  }
}
