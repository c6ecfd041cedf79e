// Textures, sprites and animations over the real renderer and display handler on the
// software device: a fake platform with an engine window, a private asset cache, image
// files written by the test, and helpers that draw a frame and read back its pixels.
#pragma once

#include <png.h>

#include <functional>
#include <string>
#include <vector>

#include "core/files/asset.h"
#include "core/graphics/animatedtexture.h"
#include "core/graphics/drawspec.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "graphicstestutil.h"
#include "platform/ddraw/d3d_test_config.h"
#include "platform/ddraw/d3dx_test_config.h"
#include "backbuffer.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/win32/processexit_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/settings.h"

struct TTextureTestExit {
  UINT code;
};

class TTextureTestPlatform : public TDisplayPlatform {
 public:
  bool Exists() override { return true; }
  u32 GetTime() override { return mTime += 16; }
  void Sleep(u32) override {}
  bool IsActive() override { return true; }
  bool IsForeground() override { return true; }
  HWND GetEngineWindow() override { return mWindow; }
  void ReleaseAllAssets() override {
    if (TAssetManager* assets = GetAssetManager()) assets->ReleaseAll();
  }
  void RestoreAllAssets() override {
    if (TAssetManager* assets = GetAssetManager()) assets->RestoreAll();
  }
  bool HasAssets() override { return GetAssetManager() != nullptr; }

  HWND mWindow = nullptr;
  u32 mTime = 1000;
};

class TTextureTest : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    QoDDrawReset();
    QoD3DReset();
    QoD3DXReset();
    QoWinUserReset();
    QoDesktopSetSize(1280, 1024);
    QoSetExitHook(&ThrowOnExit);
    gSettings.clear();
    mPlatform.mWindow = QoCreateWindow(RECT{0, 0, 800, 600});
    QoSetForegroundWindow(mPlatform.mWindow);
    SetDisplayPlatform(&mPlatform);
    SetAssetManager(&mAssets);
    InstallTextureServices();
    InstallAnimatedTextureServices();
  }
  void TearDown() override {
    TRenderer::Destroy();
    SetDisplayPlatform(nullptr);
    QoSetExitHook(nullptr);
    gSettings.clear();
    TGraphicsTest::TearDown();
  }
  static void ThrowOnExit(UINT code) { throw TTextureTestExit{code}; }

  // A windowed display of that size on the software device.
  bool OpenDisplay(i32 width = 64, i32 height = 64, bool squareTexturesOnly = false) {
    TQoDisplayProfile profile = QoDefaultDisplayProfile();
    profile.adapters[0].squareTexturesOnly = squareTexturesOnly;
    QoDDrawSetProfile(profile);
    TDXDisplayHandler* handler = TRenderer::GetInstance()->GetDisplayHandler();
    handler->SetDisplay(width, height, false, true, true, false);
    mWidth = width;
    mHeight = height;
    // As the platform does after each display-mode set; this also leaves the window
    // rectangle as the outermost clip rectangle.
    handler->CalibrateTexelOffset();
    return handler->IsReady();
  }
  TDXDisplayHandler* Handler() { return TRenderer::GetInstance()->GetDisplayHandler(); }

  void AddPng(const std::string& name, const TTestImage& image, int colorType = PNG_COLOR_TYPE_RGB_ALPHA) {
    AddFile(name, EncodePng(image, colorType, 8));
  }
  // Left half one colour, right half another (RGBA bytes each).
  static TTestImage Halves(u32 w, u32 h, u32 leftRgba, u32 rightRgba) {
    TTestImage image(w, h);
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) {
        const u32 c = x < w / 2 ? leftRgba : rightRgba;
        u8* p = image.At(x, y);
        p[0] = u8(c >> 24), p[1] = u8(c >> 16), p[2] = u8(c >> 8), p[3] = u8(c);
      }
    return image;
  }

  // One frame: the back buffer cleared to black, then draw() inside 2-D mode.
  void DrawFrame(const std::function<void()>& draw) {
    TRenderer* renderer = TRenderer::GetInstance();
    ASSERT_TRUE(renderer->BeginDraw(false));
    {
      TBegin2dScope scope;
      ASSERT_TRUE(scope.IsBegun());
      renderer->DrawRect(TRect(0, 0, mWidth, mHeight), TColor(0, 0, 0, 1), TTextureRef());
      draw();
    }
    renderer->EndDraw(false);
  }
  // A pixel of the back buffer as 0xRRGGBB.
  u32 BackPixel(i32 x, i32 y) {
    IDirectDrawSurface7* back = Handler()->GetData()->mContext->GetBackBuffer();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    u32 p = static_cast<u32*>(d.lpSurface)[size_t(y) * size_t(d.lPitch / 4) + size_t(x)] & 0xFFFFFFu;
    back->Unlock(nullptr);
    return p;
  }
  // A texel of a texture as 0xAARRGGBB.
  static u32 TexturePixel(const TTextureRef& texture, i32 x, i32 y) {
    void* pixels = nullptr;
    i32 pitch = 0;
    if (!texture->Lock(&pixels, &pitch)) {
      ADD_FAILURE() << "texture does not lock";
      return 0;
    }
    u32 p = static_cast<const u32*>(pixels)[size_t(y) * size_t(pitch) + size_t(x)];
    texture->Unlock();
    return p;
  }

  TTextureTestPlatform mPlatform;
  TAssetManager mAssets;
  i32 mWidth = 0, mHeight = 0;
};
