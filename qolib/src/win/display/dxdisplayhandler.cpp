// The display handler's life, its state checks and the low-video-memory settings file.
#include "win/display/dxdisplayhandler.h"

#include <atomic>
#include <new>

#include "core/base/dxerror.h"
#include "core/base/log.h"
#include "core/files/tfile.h"
#include "core/files/txmlnode.h"
#include "platform/ddraw/d3dx.h"
#include "platform/ddraw/desktop.h"
#include "platform/win32/winuser.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxcursor.h"
#include "win/display/dxhandlerhost.h"
#include "win/display/dxhost.h"
#include "win/display/dxtexturedata.h"
#include "win/shell/settings.h"

namespace {

// Read by the cursor thread.
std::atomic<TDXDisplayHandler*> gHandler{nullptr};
TDisplayHandlerFactory gFactory = nullptr;

// The TDXDisplayData constructor reads this path and OnOutOfVideoMemory writes it, so a low-memory
// finding lasts into the next run.
constexpr const char* kDisplaySettingsFile = "common:display.xml";

}  // namespace

// Members are initialised in header order, mContext before mCursor, so the cursor gets a finished
// context. Swapping the two declarations would hand it a null one. Without the file or its
// Settings node, mLowMemoryVideo stays false.
TDXDisplayData::TDXDisplayData() : mContext(new TDXContext), mCursor(new TDXCursor(mContext)) {
  mContext->SetCursor(mCursor);
  if (GetDisplayPlatform().IsHostWindowMode() || IsEnabled(kSettingCanvasDisplay)) return;
  TXmlNode root;
  if (!root.LoadFile(kDisplaySettingsFile)) return;
  TXmlNode* settings = root.FindChild("Settings");
  if (!settings) return;
  mLowMemoryVideo = settings->GetAttribute("LowMemoryVideo").ToInt() != 0;
  LogPrintf("Low memory video card setting enabled!");
}

// The cursor goes first because it was built on the context.
TDXDisplayData::~TDXDisplayData() {
  delete mCursor;
  delete mContext;
}

// The pointer is published after mData exists, because the cursor thread may call DrawMouse, which
// uses mData without a null check.
TDXDisplayHandler::TDXDisplayHandler() {
  D3DXInitialize();
  mData = new TDXDisplayData;
  gHandler = this;
  InstallHandlerHost(this);
}

TDXDisplayHandler::~TDXDisplayHandler() {
  RemoveHandlerHost(this);
  delete mData;
  mData = nullptr;
  TDXDisplayHandler* self = this;
  // Clears the global only if it still names this handler, so a newer one stays registered. The
  // exchange needs a writable expected value, hence the local copy of this.
  gHandler.compare_exchange_strong(self, nullptr);
  D3DXUninitialize();
}

TDXDisplayHandler* TDXDisplayHandler::GetInstance() { return gHandler; }

void SetDisplayHandlerFactory(TDisplayHandlerFactory factory) { gFactory = factory; }

TDXDisplayHandler* CreateDisplayHandler() { return gFactory ? gFactory() : new TDXDisplayHandler; }

void TDXDisplayHandler::CheckDeviceCall(HRESULT result, i32 line) {
  // Only an exact zero passes silently. A success code other than zero is logged too, which a
  // FAILED test would not do.
  if (result == 0) return;
  if (result == DDERR_OUTOFVIDEOMEMORY) GetDisplayPlatform().OnOutOfVideoMemory();
  LogDxError(result, "dxdisplayhandler.cpp", line);
}

void TDXDisplayHandler::SetRenderState(D3DRENDERSTATETYPE state, DWORD value, i32 line) {
  // Without a device the state is dropped, not stored for later; SetDisplay sets the defaults
  // again on a new device.
  if (mData->mDevice) CheckDeviceCall(mData->mDevice->SetRenderState(state, value), line);
}

void TDXDisplayHandler::SetStageState(D3DTEXTURESTAGESTATETYPE state, DWORD value, i32 line) {
  if (mData->mDevice) CheckDeviceCall(mData->mDevice->SetTextureStageState(0, state, value), line);
}

bool TDXDisplayHandler::IsFullScreen() const { return mData->mFullScreen; }

void TDXDisplayHandler::GetDisplaySize(i32* width, i32* height, bool* fullScreen) const {
  if (width) *width = mData->mWindowRect.GetWidth();
  if (height) *height = mData->mWindowRect.GetHeight();
  if (fullScreen) *fullScreen = mData->mFullScreen;
}

// May run on the cursor thread, so it reads just the two atomics.
bool TDXDisplayHandler::IsReady() const { return mData && mData->mInitialised && !mData->mBroken; }

// This check has a side effect: a missing interface marks the display broken. A display already
// marked returns first, so its mark time is not renewed.
bool TDXDisplayHandler::IsDeviceValid() {
  if (mData->mBroken) return false;
  if (mData->mDirectDraw && mData->mDirect3D && mData->mDevice) return true;
  MarkBroken();
  return false;
}

void TDXDisplayHandler::MarkBroken() {
  mData->mBrokenTime = GetDisplayPlatform().GetTime();
  mData->mBroken = true;
  SetSetting("dxbroken", "1");
}

void TDXDisplayHandler::MarkBrokenThrottled() {
  // Renews a mark only once it is more than 250 old. At time 10000 a mark from 9700 is renewed
  // (9700 < 9750), one from 9800 is not.
  if (mData->mBrokenTime < GetDisplayPlatform().GetTime() - 250u) MarkBroken();
}

void TDXDisplayHandler::ResetWorkingCount() { mData->mWorkingCount = 0; }

void TDXDisplayHandler::OnOutOfVideoMemory() {
  // Once low-memory mode is on, further reports stop here, so the file and the marks are written
  // once.
  if (mData->mLowMemoryVideo || !mData->mDirect3D) return;
  if (IsEnabled(kSettingCanvasDisplay)) {
    LogPrintf("OutOfVideoMemory triggered: the canvas display stays as it is");
    return;
  }
  LogPrintf("OutOfVideoMemory triggered!");
  mData->mLowMemoryVideo = true;
  MarkBroken();
  // Makes Restore skip the plain surface restore and call SetDisplay, which then forces 16-bit
  // full screen.
  mData->mReconfigure = true;
  TXmlNode settings("Settings");
  settings.SetAttribute("LowMemoryVideo", "1");
  TStr text = settings.ToString();
  TFile* file = FileOpen(kDisplaySettingsFile, kFileWriteText);
  // If the file cannot be opened, the switch still holds for this run and just the saving is lost.
  if (!file) return;
  FileWrite(file, reinterpret_cast<const u8*>(text.CStr()), text.Length());
  FileClose(file);
}

// The outputs are written on success alone; on false the caller's values are untouched.
bool TDXDisplayHandler::GetTextureMemory(size_t* total, size_t* free) const {
  if (!mData->mDirectDraw) return false;
  DDSCAPS2 caps{};
  caps.dwCaps = DDSCAPS_TEXTURE;
  DWORD all = 0, left = 0;
  if (FAILED(mData->mDirectDraw->GetAvailableVidMem(&caps, &all, &left))) return false;
  *total = all;
  *free = left;
  return true;
}

void TDXDisplayHandler::UpdateDesktopMode() {
  // The screen device context's answers, as the context itself reads them.
  TDxHost* host = DxHost();
  mData->mContext->SetDesktopMode(host->DesktopCaps(NUMCOLORS), host->DesktopCaps(HORZRES), host->DesktopCaps(VERTRES));
}

void TDXDisplayHandler::ReleaseDisplay() {
  mData->mCursor->OnRelease();  // its surfaces belong to the display that goes
  mData->mContext->Release();
  // These pointers are borrowed from the context, which has just released its display, so they are
  // cleared and not released here.
  mData->mDirectDraw = nullptr;
  mData->mDirect3D = nullptr;
  mData->mDevice = nullptr;
  TDisplayPlatform& platform = GetDisplayPlatform();
  if (platform.Exists()) ShowWindow(platform.GetEngineWindow(), SW_SHOW);
}

bool TDXDisplayHandler::NeedsSquareTextures() const { return mData->mSquareTextures; }

TStr TDXDisplayHandler::GetContextName() const { return mData->mContext->GetDeviceInfo(); }

TTextureData* TDXDisplayHandler::CreateTextureData() { return new (std::nothrow) TDxTextureData; }

void TDXDisplayHandler::SetVSync(bool on) { mData->mContext->SetWaitForVerticalBlank(on); }

bool TDXDisplayHandler::IsRestoring() const { return mData->mInRestore; }
