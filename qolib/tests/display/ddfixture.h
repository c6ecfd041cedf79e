// Builds a small software device in code for pixel tests: DirectDraw, a render target
// of the chosen format (optionally with a z-buffer), a device, and textures from pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddraw/d3d.h"
#include "platform/ddraw/d3d_test_config.h"
#include "platform/ddraw/d3dx.h"
#include "platform/ddraw/d3dx_test_config.h"
#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/ddraw/pixelformat.h"

// Call this before installing a profile or arranging a failure, as it resets all three layers.
inline void QoResetStandIn() {
  QoDDrawReset();
  QoD3DReset();
  QoD3DXReset();
}

// Owns the whole chain of objects, made in the order dd, target, z-buffer, d3d, device. The scene
// stays open from the constructor to the destructor, so tests can draw at once. Creation errors
// are recorded with EXPECT, because the ASSERT macros need a function returning void and cannot
// stand in a constructor.
class TDeviceFixture {
 public:
  TDeviceFixture(int width, int height, TQoPixelKind target = TQoPixelKind::kX8R8G8B8, bool zbuffer = false,
                 const TQoDisplayProfile* adapterProfile = nullptr) {
    QoResetStandIn();
    // Works on a copy, so the render depth added below does not change the caller's profile.
    TQoDisplayProfile profile = adapterProfile ? *adapterProfile : QoDefaultDisplayProfile();
    profile.adapters[0].renderDepths |= DDBD_24;
    QoDDrawSetProfile(profile);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    mTarget = MakeSurface(width, height, target, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
    if (zbuffer) {
      // The z-buffer is attached before the device is created on the target. The attachment holds
      // its own reference, so the local one is released at once.
      IDirectDrawSurface7* z = MakeSurface(width, height, TQoPixelKind::kZ16, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
      EXPECT_EQ(mTarget->AddAttachedSurface(z), DD_OK);
      z->Release();
    }
    EXPECT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, mTarget, &device), D3D_OK);
    // The state the engine's 2-D drawing uses, without blending.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    // Depth testing is off even with a z-buffer attached; a test that wants it has to turn it on.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    // Makes the vertex alpha count: it is multiplied with the texture's alpha.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Clamping keeps a coordinate of 1 from wrapping round to the opposite edge of the texture.
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
  }
  // The null checks matter because a failed step in the constructor is only recorded, and leaves
  // its pointer null. The device is released before the surfaces it uses.
  ~TDeviceFixture() {
    if (device) {
      device->EndScene();
      device->Release();
    }
    for (IDirectDrawSurface7* t : mTextures) t->Release();
    if (mTarget) mTarget->Release();
    if (d3d) d3d->Release();
    if (dd) dd->Release();
  }

  // The caller owns the returned reference; after a failed creation the result is null.
  IDirectDrawSurface7* MakeSurface(int w, int h, TQoPixelKind kind, DWORD caps) {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = DWORD(w);
    d.dwHeight = DWORD(h);
    d.ddpfPixelFormat = QoMakePixelFormat(kind);
    d.ddsCaps.dwCaps = caps;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    return s;
  }

  // A texture of the kind filled from 0xAARRGGBB pixels (rows of w).
  IDirectDrawSurface7* Texture(int w, int h, const std::vector<uint32_t>& argb, TQoPixelKind kind = TQoPixelKind::kA8R8G8B8) {
    IDirectDrawSurface7* t = MakeSurface(w, h, kind, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY);
    Write(t, argb);
    // The fixture keeps the reference and releases it at the end, so tests must not release a
    // texture from here.
    mTextures.push_back(t);
    return t;
  }

  // argb must hold width * height values without gaps, while the surface's rows are lPitch bytes
  // apart.
  static void Write(IDirectDrawSurface7* s, const std::vector<uint32_t>& argb) {
    DDSURFACEDESC2 d;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    TQoPixelLayout layout(d.ddpfPixelFormat);
    for (DWORD y = 0; y < d.dwHeight; ++y)
      layout.PackRow(&argb[size_t(y) * d.dwWidth], static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch, int(d.dwWidth));
    s->Unlock(nullptr);
  }

  // Target pixels as 0xAARRGGBB (alpha 255 for formats without alpha).
  std::vector<uint32_t> Pixels() const {
    DDSURFACEDESC2 d;
    EXPECT_EQ(mTarget->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    TQoPixelLayout layout(d.ddpfPixelFormat);
    // The result has no padding between rows, so pixel (x, y) is at y * width + x.
    std::vector<uint32_t> out(size_t(d.dwWidth) * d.dwHeight);
    for (DWORD y = 0; y < d.dwHeight; ++y)
      layout.UnpackRow(static_cast<const uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch, &out[size_t(y) * d.dwWidth], int(d.dwWidth));
    mTarget->Unlock(nullptr);
    return out;
  }
  // Every call locks and converts the whole target, so take Pixels() once when reading many. In a
  // target 8 wide, (3, 2) is element 2 * 8 + 3 = 19.
  uint32_t Pixel(int x, int y) const {
    DDSURFACEDESC2 d;
    mTarget->GetSurfaceDesc(&d);
    return Pixels()[size_t(y) * d.dwWidth + size_t(x)];
  }

  // No rectangles means the whole target. Only the colour is cleared; a z-buffer keeps its
  // contents.
  void Fill(uint32_t argb) { device->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0); }

  // A screen-space quad (two triangles of a list) from (x0, y0) to (x1, y1).
  HRESULT Quad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0, float u1 = 1,
               float v1 = 1, float z = 0.5f) {
    // Both triangles share the corners (x0, y0) and (x1, y1) and wind the same way. The fourth
    // value, 1, is the reciprocal of w, so textures are mapped without perspective.
    D3DTLVERTEX v[6] = {{x0, y0, z, 1, color, 0, u0, v0}, {x1, y0, z, 1, color, 0, u1, v0},
                        {x1, y1, z, 1, color, 0, u1, v1}, {x0, y0, z, 1, color, 0, u0, v0},
                        {x1, y1, z, 1, color, 0, u1, v1}, {x0, y1, z, 1, color, 0, u0, v1}};
    return device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 6, 0);
  }

  // Blending stays on for later draws until a test switches it off.
  void Blend(DWORD src, DWORD dst) {
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, src);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, dst);
  }

  // These are owned by the fixture; tests borrow them and do not release them.
  IDirectDraw7* dd = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirect3DDevice7* device = nullptr;
  IDirectDrawSurface7* mTarget = nullptr;

 private:
  std::vector<IDirectDrawSurface7*> mTextures;
};
