// Bringing a lost device back: a plain restore of the surfaces when the display has
// proved itself, else a full re-creation.
#include "core/base/log.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"
#include "win/display/dxmouselock.h"
#include "win/shell/settings.h"

// Chooses between restoring the existing surfaces and building the display anew through
// SetDisplay. Assets are released first, then the cooperative level is tested, and a display with
// a working count under 3 is re-created rather than trusted. After a plain restore, RestoreAssets
// reloads what was released; SetDisplay calls it itself on its successful path. A nested call just
// marks the display broken and sleeps.
void TDXDisplayHandler::Restore() {
  TDXDisplayData& d = *mData;
  TDisplayPlatform& platform = GetDisplayPlatform();
  if (d.mInRestore) {
    MarkBroken();
    platform.Sleep(50);
    return;
  }
  TReentryGuard guard(&d.mInRestore);
  const i32 w = d.mWindowRect.GetWidth();
  const i32 h = d.mWindowRect.GetHeight();
  const bool fs = d.mFullScreen;
  if (platform.IsMinimised()) {
    platform.Sleep(100);
    return;
  }
  platform.ReleaseAllAssets();
  if (!d.mDirectDraw || d.mReconfigure) {
    LogPrintf("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()");
    SetDisplay(w, h, fs, true, true, false);
    return;
  }
  HRESULT result = d.mDirectDraw->TestCooperativeLevel();
  // An unchanged failure code ends the loop at pass 4, after five sleeps of 100. Only regaining
  // exclusive mode changes the result, and that leads to a full re-creation.
  for (i32 pass = 0; FAILED(result); ++pass) {
    if (result == DDERR_WRONGMODE) {
      SetDisplay(w, h, fs, true, false, false);
      return;
    }
    if (!platform.IsActive()) return;
    platform.Sleep(100);
    if (result == DDERR_EXCLUSIVEMODEALREADYSET) return;
    if (result == DDERR_NOEXCLUSIVEMODE)
      result = d.mDirectDraw->SetCooperativeLevel(platform.GetEngineWindow(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    if (pass > 3) return;
    if (FAILED(result)) continue;
    if (result != 0) CheckDeviceCall(result, __LINE__);
    LogPrintf("Restore: Test Cooperative level failed. Calling SetDisplay");
    SetDisplay(w, h, fs, true, false, false);
    return;
  }
  if (d.mWorkingCount < 3) {
    if (!platform.IsActive()) {
      MarkBroken();
      return;
    }
    LogPrintf("TPlatformData::Restore: Working count too small (%d). Calling SetDisplay()",
              static_cast<i32>(d.mWorkingCount));
    SetDisplay(w, h, fs, true, false, false);
    return;
  }
  // Starting again from zero means another loss before the count is back at 3 takes the full
  // re-creation.
  d.mWorkingCount = 0;
  // Must be cleared before RestoreAssets, whose IsDeviceValid check refuses a display marked
  // broken.
  d.mBroken = false;
  SetSetting("dxbroken", "0");
  result = d.mDirectDraw->RestoreAllSurfaces();
  if (result == DD_OK) {
    RestoreAssets();
    platform.SetWindowsDirty();
    return;
  }
  if (result == DDERR_WRONGMODE) {
    LogPrintf("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.");
  } else {
    LogPrintf("RestoreAllSurfaces failed!\n");
    CheckDeviceCall(result, __LINE__);
  }
  SetDisplay(w, h, fs, true, false, false);
}

void TDXDisplayHandler::RestoreAssets() {
  if (!IsDeviceValid()) {
    LogPrintf("RestoreAssets: DX broken");
    return;
  }
  TDisplayPlatform& platform = GetDisplayPlatform();
  platform.RestoreAllAssets();
  platform.RunTasks(0);
  platform.SetWindowsDirty();
}
