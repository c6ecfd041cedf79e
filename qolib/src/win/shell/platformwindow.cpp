// The facade's window operations: each forwards to the platform data.
#include "platform/win32/winuser.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

void TPlatform::PollEvent(TInputEvent* event) { mData->PollEvent(event); }

void TPlatform::CreateMainWindow() { mData->CreateMainWindow(); }

void TPlatform::OpenUrl(const char* url) { mData->OpenUrl(url); }

bool TPlatform::IsForeground() { return mData->IsForeground(); }

void TPlatform::SetForeground() { mData->SetForeground(); }

bool TPlatform::IsFullScreen() { return mData->IsFullScreen(); }

void TPlatform::GetScreenMode(i32* w, i32* h, bool* fullScreen) { mData->GetScreenMode(w, h, fullScreen); }

bool TPlatform::SetFullScreen(bool fullScreen) { return mData->SetFullScreen(fullScreen); }

bool TPlatform::SetClipboardText(const TStr& text) { return mData->SetClipboardText(text); }

TStr TPlatform::GetClipboardText() { return mData->GetClipboardText(); }

void TPlatform::SetCursorPos(const TPoint* p) { mData->SetCursorPos(p); }

void TPlatform::ShowCursor(bool show) { mData->ShowCursor(show); }

void TPlatform::SetCursorImage(std::shared_ptr<TTexture> image, i32 hotX, i32 hotY, bool direct) {
  // The shared pointer is moved on, so this call adds no further reference to the image.
  mData->SetCursorImage(std::move(image), hotX, hotY, direct);
}

void TPlatform::SetMouseMode(i32 mode) {
  // An unchanged mode returns here, so asking again for mode 1 does not centre the cursor a second
  // time.
  if (mode == mData->mMouseMode) return;
  mData->SetMouseMode(mode);
  // Stored after the call, so while the platform data switches modes mMouseMode still holds the
  // old one.
  mData->mMouseMode = mode;
}

i32 TPlatform::GetMouseMode() const { return mData->mMouseMode; }

bool TPlatform::IsDisplayUsable() { return mData->IsDisplayUsable(); }

// The pointer belongs to the caller's string and is good only while that string lives unchanged.
void TPlatform::SetWindowTitle(const TStr& title) { mData->SetWindowTitle(title.CStr()); }

// Posts WM_QUIT to the calling thread's queue and returns at once, so it must be called on the
// thread whose message loop should end.
void TPlatform::PostQuit(i32 code) { PostQuitMessage(code); }
