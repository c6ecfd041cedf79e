// D3DX: texture creation fitted to the device, loading from memory, matrices; device
// enumeration and creation failures.
#include <gtest/gtest.h>

#include <cmath>

#include "ddfixture.h"

namespace {

struct TD3DXFixture : TDeviceFixture {
  TD3DXFixture() : TDeviceFixture(8, 8) { D3DXInitialize(); }
  ~TD3DXFixture() { D3DXUninitialize(); }
};

void ExpectIdentity(const D3DXMATRIX& m, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, 1e-5f) << what << " at " << r << "," << c;
}

}  // namespace

TEST(D3DX, CreateTextureReportsTheSizeAndFormatObtained) {
  // One request and its outcome: what the device offers, what is asked for, and the size and
  // format that must come back.
  struct TCase {
    const char* name;
    bool square;
    std::vector<TQoPixelKind> offered;
    DWORD w, h;
    D3DX_SURFACEFORMAT asked;
    DWORD gotW, gotH;
    D3DX_SURFACEFORMAT got;
  };
  const std::vector<TQoPixelKind> all = {TQoPixelKind::kA8R8G8B8, TQoPixelKind::kX8R8G8B8, TQoPixelKind::kR5G6B5,
                                         TQoPixelKind::kA4R4G4B4};
  const std::vector<TQoPixelKind> sixteen = {TQoPixelKind::kR5G6B5, TQoPixelKind::kA4R4G4B4};
  // 100 x 50 grows to the powers of two 128 x 64, and to 128 x 128 where textures must be square.
  // With 16-bit formats only, a request with alpha gets one that has alpha and an opaque one gets
  // 5-6-5. A width of 5000 is cut to 2048.
  const TCase cases[] = {
      {"powers of two", false, all, 100, 50, D3DX_SF_A8R8G8B8, 128, 64, D3DX_SF_A8R8G8B8},
      {"square only", true, all, 100, 50, D3DX_SF_X8R8G8B8, 128, 128, D3DX_SF_X8R8G8B8},
      {"16-bit device, alpha", false, sixteen, 32, 32, D3DX_SF_A8R8G8B8, 32, 32, D3DX_SF_A4R4G4B4},
      {"16-bit device, opaque", false, sixteen, 32, 32, D3DX_SF_X8R8G8B8, 32, 32, D3DX_SF_R5G6B5},
      {"clamped to the largest", false, all, 5000, 8, D3DX_SF_A8R8G8B8, 2048, 8, D3DX_SF_A8R8G8B8},
  };
  for (const TCase& c : cases) {
    QoResetStandIn();
    TQoDisplayProfile profile = QoDefaultDisplayProfile();
    profile.adapters[0].squareTexturesOnly = c.square;
    profile.adapters[0].textureFormats.clear();
    for (TQoPixelKind k : c.offered) profile.adapters[0].textureFormats.push_back(QoMakePixelFormat(k));
    TDeviceFixture f(8, 8, TQoPixelKind::kX8R8G8B8, false, &profile);
    D3DXInitialize();
    // The size and format go in as the request and come back as the result, so they are loaded
    // afresh for each case.
    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = c.w, h = c.h, levels = 0;
    D3DX_SURFACEFORMAT format = c.asked;
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(f.device, &flags, &w, &h, &format, nullptr, &texture, &levels), S_OK) << c.name;
    EXPECT_EQ(w, c.gotW) << c.name;
    EXPECT_EQ(h, c.gotH) << c.name;
    EXPECT_EQ(format, c.got) << c.name;
    EXPECT_EQ(levels, 1u) << c.name;
    DDSURFACEDESC2 d;
    texture->GetSurfaceDesc(&d);
    EXPECT_EQ(d.dwWidth, c.gotW) << c.name;
    // The texture goes before D3DXUninitialize, and the device goes last, when f leaves scope.
    texture->Release();
    D3DXUninitialize();
  }
}

TEST(D3DX, LoadFromMemoryConvertsIntoTheRectangleOnly) {
  TD3DXFixture f;
  DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 4, h = 4;
  D3DX_SURFACEFORMAT format = D3DX_SF_A4R4G4B4;
  IDirectDrawSurface7* texture = nullptr;
  ASSERT_EQ(D3DXCreateTexture(f.device, &flags, &w, &h, &format, nullptr, &texture, nullptr), S_OK);
  const uint32_t pixels[4] = {0xFFFFFFFFu, 0x80FF0000u, 0xFF00FF00u, 0x000000FFu};
  // Right and bottom are exclusive, so this is a 2 x 2 area in the middle of the 4 x 4 texture. It
  // matches the four source pixels one to one, and nothing is scaled.
  RECT r{1, 1, 3, 3};
  ASSERT_EQ(D3DXLoadTextureFromMemory(f.device, texture, 0, const_cast<uint32_t*>(pixels), nullptr, D3DX_SF_A8R8G8B8,
                                      D3DX_DEFAULT, &r, D3DX_FT_POINT),
            S_OK);
  DDSURFACEDESC2 d;
  ASSERT_EQ(texture->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // Rows lie lPitch bytes apart, which can be more than the 8 bytes that four 16-bit pixels take.
  auto at = [&](int x, int y) {
    uint16_t v;
    std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 2, 2);
    return v;
  };
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(1, 1), 0xFFFFu);
  // Each channel shrinks to four bits: 0x80FF0000 gives 8, F, 0, 0. Pixel (0, 0) lies outside the
  // rectangle and keeps its 0.
  EXPECT_EQ(at(2, 1), 0x8F00u);
  EXPECT_EQ(at(1, 2), 0xF0F0u);
  EXPECT_EQ(at(2, 2), 0x000Fu);
  texture->Unlock(nullptr);
  // The right edge 5 is past the width of 4. The call is refused as a whole and not clipped.
  RECT outside{2, 2, 5, 3};
  EXPECT_EQ(D3DXLoadTextureFromMemory(f.device, texture, 0, const_cast<uint32_t*>(pixels), nullptr, D3DX_SF_A8R8G8B8,
                                      D3DX_DEFAULT, &outside, D3DX_FT_POINT),
            D3DXERR_INVALIDPARAMETER);
  texture->Release();
}

TEST(D3DX, CreationFailsAsInjected) {
  TD3DXFixture f;
  // Set after the fixture is built, because its constructor calls QoD3DXReset.
  QoD3DXFail(TQoD3DXCall::kCreateTexture, DDERR_OUTOFVIDEOMEMORY);
  DWORD flags = 0, w = 16, h = 16;
  IDirectDrawSurface7* texture = nullptr;
  EXPECT_EQ(D3DXCreateTexture(f.device, &flags, &w, &h, nullptr, nullptr, &texture, nullptr), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(texture, nullptr);
}

TEST(D3DX, MatrixHelpersBuildTheLeftHandedMatrices) {
  D3DXMATRIX ortho, persp, look, inv, product, t, s;
  // The 800 x 600 box is moved by half a unit, and its bottom (600.5) is larger than its top
  // (0.5), so y grows downwards and the top edge lands on +1.
  D3DXMatrixOrthoOffCenterLH(&ortho, 0.5f, 800.5f, 600.5f, 0.5f, 0.0f, 1.0f);
  // The corners of the off-centre box land on the corners of clip space.
  auto apply = [](const D3DXMATRIX& m, float x, float y, float z) {
    // Vectors are rows multiplied from the left, so the translation sits in _41 to _43.
    return std::array<float, 3>{x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
                                x * m._13 + y * m._23 + z * m._33 + m._43};
  };
  auto p = apply(ortho, 0.5f, 0.5f, 0.0f);
  EXPECT_NEAR(p[0], -1.0f, 1e-5f);
  EXPECT_NEAR(p[1], 1.0f, 1e-5f);
  p = apply(ortho, 800.5f, 600.5f, 1.0f);
  EXPECT_NEAR(p[0], 1.0f, 1e-5f);
  EXPECT_NEAR(p[1], -1.0f, 1e-5f);
  EXPECT_NEAR(p[2], 1.0f, 1e-5f);
  D3DXMatrixPerspectiveFovLH(&persp, 0.7853982f, 4.0f / 3.0f, 0.1f, 1000.0f);
  EXPECT_NEAR(persp._22, 1.0f / std::tan(0.7853982f / 2), 1e-5f);
  // The 1 copies view-space z into w, which marks the left-handed form; the right-handed one has
  // -1 here.
  EXPECT_EQ(persp._34, 1.0f);
  D3DXVECTOR3 eye(1, 2, -5), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixTranslation(&t, 3, -2, 7);
  D3DXMatrixScaling(&s, 2, 4, 0.5f);
  D3DXMatrixMultiply(&product, &look, &t);
  // product is both input and output here and in the next multiplication, so D3DXMatrixMultiply
  // must not overwrite elements it still has to read.
  D3DXMatrixMultiply(&product, &product, &s);
  float det = 0;
  ASSERT_NE(D3DXMatrixInverse(&inv, &det, &product), nullptr);
  D3DXMatrixMultiply(&product, &product, &inv);
  ExpectIdentity(product, "m * inverse(m)");
  D3DXMATRIX zero;
  std::memset(&zero, 0, sizeof zero);
  // A matrix of zeros has determinant 0 and no inverse, which is reported by a null return.
  EXPECT_EQ(D3DXMatrixInverse(&inv, &det, &zero), nullptr);
}

TEST(Direct3D, DevicesFollowTheAdapterProfile) {
  struct TCase {
    const char* name;
    bool hw, tnl;
    int devices;
  };
  // Each capability taken away removes one device from the list, down to the single one left
  // without hardware.
  const TCase cases[] = {{"full", true, true, 3}, {"no transform", true, false, 2}, {"software only", false, false, 1}};
  for (const TCase& c : cases) {
    QoResetStandIn();
    TQoDisplayProfile profile = QoDefaultDisplayProfile();
    profile.adapters[0].hwRasterization = c.hw;
    profile.adapters[0].hwTransformAndLight = c.tnl;
    // The profile is installed after the reset and before DirectDrawCreateEx, so the object is
    // made under it.
    QoDDrawSetProfile(profile);
    IDirectDraw7* dd = nullptr;
    DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    IDirect3D7* d3d = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
    int count = 0;
    // A lambda that captures nothing converts to the plain callback pointer, so the counter
    // travels through the context argument. D3DENUMRET_OK keeps the enumeration going.
    d3d->EnumDevices([](char*, char*, D3DDEVICEDESC7*, void* n) -> HRESULT {
      ++*static_cast<int*>(n);
      return D3DENUMRET_OK;
    }, &count);
    EXPECT_EQ(count, c.devices) << c.name;
    d3d->Release();
    dd->Release();
  }
}

TEST(Direct3D, HardwareDeviceNeedsItsTargetInVideoMemory) {
  TDeviceFixture f(4, 4);
  // This surface has the 3-D capability but lies in system memory: the hardware device refuses it
  // and the RGB device accepts it.
  IDirectDrawSurface7* system = f.MakeSurface(4, 4, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  IDirect3DDevice7* device = nullptr;
  EXPECT_EQ(f.d3d->CreateDevice(IID_IDirect3DHALDevice, system, &device), D3DERR_SURFACENOTINVIDMEM);
  EXPECT_EQ(f.d3d->CreateDevice(IID_IDirect3DRGBDevice, system, &device), D3D_OK);
  device->Release();
  // Without DDSCAPS_3DDEVICE the surface cannot be a render target, which gives a different error
  // from the wrong memory.
  IDirectDrawSurface7* plain = f.MakeSurface(4, 4, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN);
  EXPECT_EQ(f.d3d->CreateDevice(IID_IDirect3DHALDevice, plain, &device), DDERR_INVALIDCAPS);
  // The fixture already made a hardware device on mTarget, so the target is known to be acceptable
  // and the error can only come from the injection.
  QoD3DFail(TQoD3DCall::kCreateDevice, E_OUTOFMEMORY);
  EXPECT_EQ(f.d3d->CreateDevice(IID_IDirect3DHALDevice, f.mTarget, &device), E_OUTOFMEMORY);
  system->Release();
  plain->Release();
}
