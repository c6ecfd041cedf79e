/*
 * Keeps one replaceable pointer for each of the display handler's three neighbours and hands out a
 * do-little default while none is installed. The getters therefore return a usable reference at
 * any time. Installed objects are not deleted here, so they must outlive their use.
 */
#include "win/display/displaylinks.h"

#include <atomic>

#include "platform/win32/timeapi.h"
#include "win/display/dxdisplayhandler.h"

namespace {
// Constant-initialised, so links installed during static start-up stay.
constinit TDisplayPlatform gAbsentPlatform;
constinit TDisplayRendererLink gAbsentRenderer;
constinit TDisplayTextureLink gAbsentTextures;
constinit std::atomic<TDisplayPlatform*> gPlatform{nullptr};
constinit std::atomic<TDisplayRendererLink*> gRenderer{nullptr};
constinit std::atomic<TDisplayTextureLink*> gTextures{nullptr};
}  // namespace

u32 TDisplayPlatform::GetTime() { return timeGetTime(); }

// The leading :: reaches the Win32 function; without it the method would call itself.
void TDisplayPlatform::Sleep(u32 ms) { ::Sleep(ms); }

void TDisplayPlatform::OnOutOfVideoMemory() {
  if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->OnOutOfVideoMemory();
}

void SetDisplayPlatform(TDisplayPlatform* platform) { gPlatform.store(platform); }
TDisplayPlatform& GetDisplayPlatform() {
  // Loaded once, so the test and the dereference see the same pointer even if another thread
  // installs a new one.
  TDisplayPlatform* p = gPlatform.load();
  return p ? *p : gAbsentPlatform;
}
void SetDisplayRendererLink(TDisplayRendererLink* link) { gRenderer.store(link); }
TDisplayRendererLink& GetDisplayRendererLink() {
  TDisplayRendererLink* p = gRenderer.load();
  return p ? *p : gAbsentRenderer;
}
void SetDisplayTextureLink(TDisplayTextureLink* link) { gTextures.store(link); }
TDisplayTextureLink& GetDisplayTextureLink() {
  TDisplayTextureLink* p = gTextures.load();
  return p ? *p : gAbsentTextures;
}
