/*
 * Answers the display's questions about time, windows, cursor, viewport scale and assets, mostly
 * by looking up the current TPlatform and its data anew on each call, so no pointer is held that
 * could go stale. Where the platform or its data is absent, a method falls back to a neutral
 * answer, does nothing, or uses the TDisplayPlatform base. The only state kept here is the
 * viewport scale saved before a change. One static object serves the whole process, and installing
 * or removing it only changes what SetDisplayPlatform is given.
 */
#include "win/display/shelldisplayplatform.h"

#include "core/files/asset.h"
#include "win/display/displaylinks.h"
#include "platform/win32/winuser.h"
#include "win/shell/hostseam.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/shell/windowsystemseam.h"

namespace {

class TShellDisplayPlatform : public TDisplayPlatform {
 public:
  bool Exists() override { return Data() != nullptr; }
  u32 GetTime() override {
    TPlatform* p = TPlatform::GetInstance();
    // The platform's clock is used only once its data exists; Sleep below needs just the platform.
    return p && p->GetData() ? p->GetTime() : TDisplayPlatform::GetTime();
  }
  void Sleep(u32 ms) override {
    if (TPlatform* p = TPlatform::GetInstance())
      p->Sleep(ms);
    else
      TDisplayPlatform::Sleep(ms);
  }
  bool IsActive() override {
    TPlatformData* d = Data();
    // Missing data counts as active here, while IsMinimised answers false for it: both defaults
    // describe a normally running window.
    return !d || d->mActive;
  }
  bool IsMinimised() override {
    TPlatformData* d = Data();
    return d && d->mWindow && IsIconic(d->mWindow);
  }
  bool IsForeground() override {
    TPlatformData* d = Data();
    // The editor renders into its own canvas: without an engine window there is nothing
    // to be behind.
    return !d || !d->mWindow || d->IsForeground();
  }
  bool IsHostWindowMode() override { return TPlatformData::IsHostWindowMode(); }
  bool IsQuarvMode() override { return GetHostSeam().IsQuarvMode(); }
  bool IsEmbedded() override {
    TPlatformData* d = Data();
    // An external parent equal to the engine window itself does not count as embedding.
    return d && d->mEmbedded && d->mExternalWindowParent != d->mWindow;
  }
  HWND GetEngineWindow() override {
    TPlatformData* d = Data();
    return d ? d->mWindow : nullptr;
  }
  HWND GetExternalParent() override {
    TPlatformData* d = Data();
    return d ? d->mExternalWindowParent : nullptr;
  }
  void SetCursorImage(const TTextureRef& image, i32 hotX, i32 hotY, bool direct) override {
    if (TPlatformData* d = Data()) d->SetCursorImage(image, hotX, hotY, direct);
  }
  f32 GetViewportScale() override {
    TPlatformData* d = Data();
    return d ? d->mViewportScale : 1.0f;
  }
  void SetViewportScale(f32 scale) override {
    if (TPlatformData* d = Data()) {
      // Only the first change since the last GetSavedViewportScale records the old scale: starting
      // at 1.0, setting 0.5 and then 0.25 still leaves 1.0 saved.
      if (!mSaved) mSavedScale = d->mViewportScale, mSaved = true;
      d->mViewportScale = scale;
    }
  }
  f32 GetSavedViewportScale() override {
    // Reading ends the save, so the next SetViewportScale records afresh. The value itself stays,
    // and a second read returns it again.
    mSaved = false;
    return mSavedScale;
  }
  void SetDisplayChanged() override {
    if (TPlatformData* d = Data()) d->mDisplayChangedPending = true;
  }
  bool IsCursorVisible() override {
    TPlatformData* d = Data();
    return !d || d->mCursorVisible;
  }
  void OnOutOfVideoMemory() override {
    if (TPlatform* p = TPlatform::GetInstance())
      p->OnOutOfVideoMemory();
    else
      TDisplayPlatform::OnOutOfVideoMemory();
  }
  void ReleaseAllAssets() override {
    if (TAssetManager* assets = Assets()) assets->ReleaseAll();
  }
  void RestoreAllAssets() override {
    if (TAssetManager* assets = Assets()) assets->RestoreAll();
  }
  bool HasAssets() override {
    TAssetManager* assets = Assets();
    return assets && assets->GetCount() > 0;
  }
  // The platform's own tasks: the cursor images are restored among them.
  void RunTasks(i32 mode) override {
    if (TPlatform* p = TPlatform::GetInstance()) p->GetOwnTaskList()->Run(mode);
  }
  bool HasWindowManager() override {
    TPlatformData* d = Data();
    return d && d->mWindowManager;
  }
  void SetWindowsDirty() override {
    TPlatformData* d = Data();
    if (d && d->mWindowManager) GetWindowSystemSeam().SetDirty(d->mWindowManager);
  }
  bool GetScreenWindowRect(TRect* out) override {
    TPlatformData* d = Data();
    // Without a window manager the answer is false and out is left untouched.
    return d && d->mWindowManager && GetWindowSystemSeam().GetScreenRect(d->mWindowManager, out);
  }
  bool IsMovieWindowShown() override {
    TPlatformData* d = Data();
    return d && d->mWindowManager && GetWindowSystemSeam().IsMovieWindowShown(d->mWindowManager);
  }

 private:
  // Null both without a platform and for a platform without data, so callers need a single check.
  static TPlatformData* Data() {
    TPlatform* p = TPlatform::GetInstance();
    return p ? p->GetData() : nullptr;
  }
  static TAssetManager* Assets() {
    TPlatformData* d = Data();
    return d ? d->mAssetManager : nullptr;
  }

  f32 mSavedScale = 1.0f;
  bool mSaved = false;
};

// constinit rules out run-time initialisation, so the object is ready before any static
// constructor runs.
constinit TShellDisplayPlatform gShellPlatform;

}  // namespace

void InstallShellDisplayPlatform() { SetDisplayPlatform(&gShellPlatform); }

void RemoveShellDisplayPlatform() { SetDisplayPlatform(nullptr); }
