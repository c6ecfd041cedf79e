/*
 * Answers the window system's questions about the application, the display and the cursor, and
 * passes its drawing calls on to the renderer. Callers go through GetWindowHost, which returns the
 * installed host if there is one and the static engine host otherwise. Methods that go through
 * TPlatform accept that it may not exist yet and then return a default or do nothing. The drawing
 * methods go straight to the TRenderer instance; the window manager asks IsDisplayUsable before it
 * starts a frame.
 */
#include "core/window/windowhost.h"

#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "platform/win32/winuser.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace {
TWindowHost gEngineHost;
TWindowHost* gHost = nullptr;

// Null while there is no platform, so each caller supplies its own default: mouse mode 0, cursor
// shown.
TPlatformData* PlatformData() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetData() : nullptr;
}
}  // namespace

// Only the pointer is stored: the caller keeps ownership and must set null before destroying the
// host.
void SetWindowHost(TWindowHost* host) { gHost = host; }
TWindowHost& GetWindowHost() { return gHost ? *gHost : gEngineHost; }

bool TWindowHost::IsForeground() { return GetDisplayPlatform().IsForeground(); }

bool TWindowHost::IsHostWindow() {
  TDisplayPlatform& platform = GetDisplayPlatform();
  // Find gives a position, so a match at 0, the very start of the command line, counts too.
  return gCommandLine.Find("-pq=") >= 0 || platform.IsHostWindowMode() || platform.GetExternalParent() != nullptr;
}

// The handler, not the renderer: asking must not create a renderer.
bool TWindowHost::IsDisplayUsable() {
  TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
  return TPlatform::GetInstance() && handler && handler->IsReady();
}

bool TWindowHost::IsDisplayReady() { return IsDisplayUsable(); }

i32 TWindowHost::GetMouseMode() {
  TPlatformData* data = PlatformData();
  return data ? data->mMouseMode : 0;
}

void TWindowHost::RunPlatformTasks(i32 mode) {
  if (TPlatform* platform = TPlatform::GetInstance()) platform->GetTaskList()->Run(mode);
}

// PostQuitMessage only queues WM_QUIT for the calling thread and returns, so this must run on the
// thread whose message loop is to end.
void TWindowHost::PostQuit(i32 code) { PostQuitMessage(code); }

// Links, the clipboard and the cursor have their one home in the platform: it refuses
// links other than http, https and mailto and starts the browser without a shell.
void TWindowHost::OpenUrl(const char* url) {
  if (TPlatform* platform = TPlatform::GetInstance()) platform->OpenUrl(url);
}

bool TWindowHost::SetClipboardText(const TStr& text) {
  TPlatform* platform = TPlatform::GetInstance();
  return platform && platform->SetClipboardText(text);
}

bool TWindowHost::IsCursorShown() {
  TPlatformData* data = PlatformData();
  return data ? data->mCursorVisible : true;
}

void TWindowHost::ShowCursor(bool shown) {
  if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCursor(shown);
}

bool TWindowHost::BeginDraw() { return TRenderer::GetInstance()->BeginDraw(false); }
void TWindowHost::EndDraw(bool present) { TRenderer::GetInstance()->EndDraw(present); }
bool TWindowHost::BeginRenderTarget(const TTextureRef& target) {
  return TRenderer::GetInstance()->BeginRenderTarget(target, 0);
}
void TWindowHost::EndRenderTarget() { TRenderer::GetInstance()->EndRenderTarget(); }
TRect TWindowHost::GetClipRect() { return TRenderer::GetInstance()->GetClipRect(); }
void TWindowHost::PushClipRect(const TRect& rect) { TRenderer::GetInstance()->PushClipRect(rect); }
void TWindowHost::PopClipRect() { TRenderer::GetInstance()->PopClipRect(); }
void TWindowHost::PushViewport(const TRect& rect) { TRenderer::GetInstance()->PushViewport(rect); }
void TWindowHost::PopViewport() { TRenderer::GetInstance()->PopViewport(); }
TRect TWindowHost::GetViewport() {
  TRect viewport;
  TRenderer::GetInstance()->GetViewport(viewport);
  return viewport;
}
void TWindowHost::DrawRect(const TRect& rect, const TColor& colour) {
  TRenderer::GetInstance()->DrawRect(rect, colour, TTextureRef());
}
// An empty reference is skipped, so a caller need not test its texture first.
void TWindowHost::CopyToDisplay(const TTextureRef& texture) {
  if (texture) texture->CopyTo(0, 0, nullptr, TTextureRef());
}
