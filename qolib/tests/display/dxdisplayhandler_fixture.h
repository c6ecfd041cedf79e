// A display handler on the software device with the platform, renderer and textures it
// talks to replaced by small fakes built in code: a desktop and an engine window, a
// clock and sleeps that only record, textures that are plain device surfaces, and a
// process exit that throws instead of ending the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "ddfixture.h"
#include "logcapture.h"
#include "platform/ddraw/headless/headlesssink.h"
#include "platform/win32/processexit_test_config.h"
#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/settings.h"
#include "testfolder.h"

// ThrowOnExit throws this in place of ending the process. The exit code travels with it, so a test
// can catch it and check the value.
struct TExitCalled {
  UINT code;
};

// A test sets the public fields to choose the answers and reads the counters and lists to see what
// was called. Time moves only when a test writes it, and Sleep does not advance it, so an interval
// such as 250 ms can be hit exactly.
class TFakeDisplayPlatform : public TDisplayPlatform {
 public:
  bool Exists() override { return exists; }
  u32 GetTime() override { return time; }
  void Sleep(u32 ms) override { sleeps.push_back(ms); }
  bool IsMinimised() override { return minimised; }
  bool IsActive() override { return active; }
  bool IsForeground() override { return true; }
  bool IsHostWindowMode() override { return hostWindowMode; }
  bool IsEmbedded() override { return embedded; }
  HWND GetEngineWindow() override { return window; }
  HWND GetExternalParent() override { return parent; }
  void SetDisplayChanged() override { ++displayChanged; }
  void SetCursorImage(const TTextureRef&, i32 hotX, i32 hotY, bool) override {
    cursorImageCalls.push_back(TPoint(hotX, hotY));
  }
  void ReleaseAllAssets() override { ++assetsReleased; }
  void RestoreAllAssets() override { ++assetsRestored; }
  void RunTasks(i32 mode) override { tasksRun.push_back(mode); }
  void SetWindowsDirty() override { ++dirty; }
  // An empty screen rectangle stands for having no answer: the result is false and *out is left
  // untouched.
  bool GetScreenWindowRect(TRect* out) override {
    if (screen.IsEmpty()) return false;
    *out = screen;
    return true;
  }

  // The defaults describe a present, active platform that is neither minimised nor embedded.
  // Assigning a fresh object brings them all back, but also sets window to null, so a window must
  // be created again afterwards.
  bool exists = true;
  u32 time = 1000;
  std::vector<u32> sleeps;
  bool minimised = false;
  bool active = true;
  bool hostWindowMode = false;
  bool embedded = false;
  HWND window = nullptr;
  HWND parent = nullptr;
  int displayChanged = 0;
  std::vector<TPoint> cursorImageCalls;
  int assetsReleased = 0;
  int assetsRestored = 0;
  std::vector<i32> tasksRun;
  int dirty = 0;
  TRect screen;
};

// A texture of this fake is a 32-bit ARGB device surface (render-target capable).
struct TFakeTexture {
  IDirectDrawSurface7* surface = nullptr;
  i32 width = 0, height = 0;
  bool alpha = true;
  bool simple = false;
  // Gives up the one reference that CreateSurface returned, so the surface must not be used
  // through this texture's pointer once the texture is gone.
  ~TFakeTexture() {
    if (surface) surface->Release();
  }
};

// Objects are TFakeTexture while the link passes TTexture pointers. Make casts one way and Of
// casts back, so only pointers that came from Make may be passed in. A null texture has size 0, no
// flags and no surface.
class TFakeTextures : public TDisplayTextureLink {
 public:
  // A texture over a new surface of the handler's DirectDraw (null without a display).
  TTextureRef Make(i32 w, i32 h, bool simple = false) {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    IDirectDraw7* dd = handler ? handler->GetData()->mDirectDraw : nullptr;
    auto texture = std::make_shared<TFakeTexture>();
    texture->width = w;
    texture->height = h;
    texture->simple = simple;
    // Without DirectDraw the texture still has its size and flags but no surface, and Lock then
    // returns false.
    if (dd) {
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      d.dwWidth = DWORD(w);
      d.dwHeight = DWORD(h);
      d.ddpfPixelFormat = QoMakePixelFormat(TQoPixelKind::kA8R8G8B8);
      d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
      // An ASSERT cannot be used here because the function returns a value, so a failed creation
      // is recorded and the texture is still returned.
      EXPECT_EQ(dd->CreateSurface(&d, &texture->surface, nullptr), DD_OK);
    }
    // The display only ever sees the opaque pointer; it is mapped back here.
    TTextureRef ref(texture, reinterpret_cast<TTexture*>(texture.get()));
    return ref;
  }
  static TFakeTexture* Of(const TTexture* t) { return reinterpret_cast<TFakeTexture*>(const_cast<TTexture*>(t)); }

  i32 GetWidth(const TTexture* t) override { return t ? Of(t)->width : 0; }
  i32 GetHeight(const TTexture* t) override { return t ? Of(t)->height : 0; }
  bool HasAlpha(const TTexture* t) override { return t && Of(t)->alpha; }
  bool IsSimple(const TTexture* t) override { return t && Of(t)->simple; }
  IDirectDrawSurface7* GetSurface(const TTexture* t) override { return t ? Of(t)->surface : nullptr; }
  // The surface reports its pitch in bytes, but callers get it in 32-bit pixels: 1280 bytes become
  // 320. A true result must be followed by Unlock.
  bool Lock(TTexture* t, u32** pixels, i32* pitch) override {
    IDirectDrawSurface7* s = GetSurface(t);
    if (!s) return false;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    if (s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return false;
    *pixels = static_cast<u32*>(d.lpSurface);
    *pitch = d.lPitch / 4;
    return true;
  }
  void Unlock(TTexture* t) override {
    if (IDirectDrawSurface7* s = GetSurface(t)) s->Unlock(nullptr);
  }
  TTextureRef CreateRenderTarget(i32 w, i32 h) override { return Make(w, h); }
  // Unscaled, point-sampled quad through the handler, as the texture drawing does.
  void DrawAt(const TTextureRef& texture, i32 x, i32 y) override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    // The quad covers exactly the texture's size, one texel per pixel: a 4x4 texture drawn at (10,
    // 20) ends at (14, 24).
    f32 l = f32(x), t = f32(y), r = f32(x + GetWidth(texture.get())), b = f32(y + GetHeight(texture.get()));
    D3DLVERTEX v[4] = {{l, t, 0.1f, 0, 0xFFFFFFFFu, 0xFF000000u, 0, 0},
                       {r, t, 0.1f, 0, 0xFFFFFFFFu, 0xFF000000u, 1, 0},
                       {r, b, 0.1f, 0, 0xFFFFFFFFu, 0xFF000000u, 1, 1},
                       {l, b, 0.1f, 0, 0xFFFFFFFFu, 0xFF000000u, 0, 1}};
    handler->SetTexture(texture);
    handler->DrawVertices(D3DPT_TRIANGLEFAN, TDXVertexSetView{2, v, 4});
    // The texture is unset again so that a later draw does not sample it by accident.
    handler->SetTexture(TTextureRef());
  }
};

// The renderer's mode flags over the handler, as far as the handler asks for them.
class TFakeRenderer : public TDisplayRendererLink {
 public:
  TDXDisplayHandler* H() { return TDXDisplayHandler::GetInstance(); }
  bool IsDrawing() override { return drawing; }
  bool IsIn2d() override { return in2d; }
  bool Begin2d() override { return in2d = H()->Begin2d(); }
  // The flag falls only after the handler has finished, so IsIn2d still answers true while the
  // handler's End2d runs.
  void End2d() override {
    H()->End2d();
    in2d = false;
  }
  void SetTexture(const TTextureRef& t) override {
    texture = t;
    H()->SetTexture(t);
  }
  TTextureRef GetTexture() override { return texture; }
  void SetBlendMode(i32 mode) override { H()->SetBlendMode(mode); }
  TRect GetClipRect() override { return clip; }
  // The new rectangle replaces the current one and is not intersected with it. The old one goes on
  // the stack, and PopClipRect hands it back to the handler.
  void PushClipRect(const TRect& r) override {
    clips.push_back(clip);
    clip = r;
    H()->SetClipRect(r);
  }
  void PopClipRect() override {
    if (clips.empty()) return;
    clip = clips.back();
    clips.pop_back();
    H()->SetClipRect(clip);
  }
  void DrawRect(const TRect& r, const TColor& c, const TTextureRef& target) override {
    H()->DrawRect(r.left, r.top, r.right, r.bottom, c, target);
  }
  // The flag takes the handler's answer, so a refused target leaves IsDrawing false.
  bool BeginRenderTarget(const TTextureRef& target, i32 mode) override {
    return drawing = H()->BeginRenderTarget(target, mode);
  }
  void EndRenderTarget() override {
    H()->EndRenderTarget();
    drawing = false;
  }
  // Packs the colour as ARGB and cuts off fractions: alpha 0.5 gives 127.5, stored as 0x7F, so
  // pure red becomes 0x7FFF0000. Parts and alpha are expected between 0 and 1; a larger value
  // would spill into the next byte.
  bool BuildRectQuad(const TRect& r, const TColor& c, f32 alpha, D3DLVERTEX out[4]) override {
    DWORD argb = (DWORD(alpha * 255) << 24) | (DWORD(c.r * 255) << 16) | (DWORD(c.g * 255) << 8) | DWORD(c.b * 255);
    f32 l = f32(r.left), t = f32(r.top), rr = f32(r.right), b = f32(r.bottom);
    D3DLVERTEX q[4] = {{l, t, 0.1f, 0, argb, 0xFF000000u, 0, 0},
                       {rr, t, 0.1f, 0, argb, 0xFF000000u, 1, 0},
                       {rr, b, 0.1f, 0, argb, 0xFF000000u, 1, 1},
                       {l, b, 0.1f, 0, argb, 0xFF000000u, 0, 1}};
    std::memcpy(out, q, sizeof q);
    return true;
  }

  bool drawing = false;
  bool in2d = false;
  TTextureRef texture;
  TRect clip{0, 0, 100000, 100000};
  std::vector<TRect> clips;
};

// Installed as the exit hook by SetUp. The exception unwinds through the handler, so tests can
// also check what it cleans up on the way out.
inline void ThrowOnExit(UINT code) { throw TExitCalled{code}; }

class TDisplayHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QoResetStandIn();
    QoWinUserReset();
    QoDesktopSetSize(1280, 1024);
    QoSetExitHook(&ThrowOnExit);
    gSettings.clear();
    mCommon = MakeTestFolder("common").string();
    gCommonDataDir = TStr(mCommon.c_str());
    ClearFileMap();
    mPlatform.window = QoCreateWindow(RECT{0, 0, 800, 600});
    QoSetForegroundWindow(mPlatform.window);
    // The links point at members of this fixture, so TearDown takes them away before those members
    // are destroyed.
    SetDisplayPlatform(&mPlatform);
    SetDisplayTextureLink(&mTextures);
    SetDisplayRendererLink(&mRenderer);
  }
  void TearDown() override {
    mRenderer.texture.reset();
    // The handler goes while the links are still set, so its clean-up can still reach the fakes.
    mHandler.reset();
    SetDisplayRendererLink(nullptr);
    SetDisplayTextureLink(nullptr);
    SetDisplayPlatform(nullptr);
    QoSetExitHook(nullptr);
    gCommonDataDir = TStr();
    ClearFileMap();
    gSettings.clear();
    // The overload with an error code keeps a failed delete from throwing out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(mCommon, ignored);
  }

  TDXDisplayHandler* NewHandler() {
    // The old handler is destroyed before the new one is built. Assigning alone would construct
    // the second while the first still lives, though GetInstance serves a single handler. Pointers
    // from earlier calls are dead after this.
    mHandler.reset();
    mHandler = std::make_unique<TDXDisplayHandler>();
    return mHandler.get();
  }
  // A handler with a display of that size already set up.
  TDXDisplayHandler* Ready(i32 w = 320, i32 h = 240, bool fullScreen = false) {
    TDXDisplayHandler* handler = NewHandler();
    // The set-up is forced and quiet: it creates the display even for an unchanged size and shows
    // no message box that a test would then count.
    handler->SetDisplay(w, h, fullScreen, true, true, false);
    EXPECT_TRUE(handler->IsReady()) << w << "x" << h << (fullScreen ? " full screen" : " windowed");
    return handler;
  }
  TDXDisplayData& Data() { return *mHandler->GetData(); }
  void DesktopProfile(DWORD w, DWORD h, int colors) {
    TQoDisplayProfile p = QoDefaultDisplayProfile();
    p.desktopWidth = w;
    p.desktopHeight = h;
    p.desktopColors = colors;
    QoDDrawSetProfile(p);
    QoDesktopSetSize(int(w), int(h));
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const TQoMessageBox& b : QoMessageBoxes()) out.push_back(b.text);
    return out;
  }
  // A pixel of the back surface as 0xRRGGBB.
  u32 BackPixel(i32 x, i32 y) {
    IDirectDrawSurface7* back = Data().mContext->GetBackBuffer();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // The pitch is in bytes, hence the division: with 1280 bytes a row, pixel (5, 2) is at index 2
    // * 320 + 5 = 645. The mask drops the alpha byte.
    u32 p = static_cast<u32*>(d.lpSurface)[size_t(y) * (d.lPitch / 4) + x] & 0xFFFFFFu;
    back->Unlock(nullptr);
    return p;
  }
  u32 TexturePixel(const TTextureRef& t, i32 x, i32 y) {
    u32* pixels = nullptr;
    i32 pitch = 0;
    EXPECT_TRUE(mTextures.Lock(t.get(), &pixels, &pitch));
    // Here the pitch already counts pixels, as Lock has divided it. Alpha is kept, and a failed
    // lock reads as 0.
    u32 p = pixels ? pixels[size_t(y) * pitch + x] : 0;
    mTextures.Unlock(t.get());
    return p;
  }

  // Members are destroyed in reverse order, so with mHandler declared after the fakes the handler
  // goes before them.
  TFakeDisplayPlatform mPlatform;
  TFakeTextures mTextures;
  TFakeRenderer mRenderer;
  std::unique_ptr<TDXDisplayHandler> mHandler;
  std::string mCommon;
};
