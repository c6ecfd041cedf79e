// Stand-in: the D3DX (DirectX 7) subset the engine calls: start-up, texture creation
// and loading from memory, matrix helpers. Our own declarations.
// Fault injection: d3dx_test_config.h.
#pragma once

#include "platform/ddraw/d3d.h"

#define D3DX_DEFAULT 0xFFFFFFFFu
#define D3DXERR_NOMEMORY E_OUTOFMEMORY
#define D3DXERR_INVALIDPARAMETER E_INVALIDARG
#define D3DXERR_NOTINITIALIZED MAKE_DDHRESULT(0x7A0)

// Texture creation flags.
#define D3DX_TEXTURE_NOMIPMAP 0x00000100u

enum D3DX_SURFACEFORMAT {
  D3DX_SF_UNKNOWN = 0,
  D3DX_SF_R8G8B8 = 1,
  D3DX_SF_A8R8G8B8 = 2,
  D3DX_SF_X8R8G8B8 = 3,
  D3DX_SF_R5G6B5 = 4,
  D3DX_SF_R5G5B5 = 5,
  D3DX_SF_A1R5G5B5 = 8,
  D3DX_SF_A4R4G4B4 = 10
};

enum D3DX_FILTERTYPE { D3DX_FT_POINT = 1, D3DX_FT_LINEAR = 2, D3DX_FT_DEFAULT = 0x7FFFFFFF };

HRESULT D3DXInitialize();
HRESULT D3DXUninitialize();

// Creates a texture surface for the device. In: the wanted flags, size and format (null
// or D3DX_SF_UNKNOWN: a format of the device's choosing). Out: the size and format
// actually obtained (powers of two, square, clamped as the device needs) and the number
// of mip levels. The surface has DDSCAPS_TEXTURE.
HRESULT D3DXCreateTexture(IDirect3DDevice7* device, DWORD* flags, DWORD* width, DWORD* height,
                          D3DX_SURFACEFORMAT* format, PALETTEENTRY* palette,
                          IDirectDrawSurface7** out, DWORD* mipLevels);

// Loads pixels of the given format into a texture: the source (pitch in bytes; D3DX_DEFAULT:
// tightly packed at the destination rectangle's width) is filtered into the destination
// rectangle (null: the whole surface). mipLevel D3DX_DEFAULT loads every level.
HRESULT D3DXLoadTextureFromMemory(IDirect3DDevice7* device, IDirectDrawSurface7* texture,
                                  DWORD mipLevel, void* source, PALETTEENTRY* palette,
                                  D3DX_SURFACEFORMAT sourceFormat, DWORD sourcePitch,
                                  RECT* destRect, D3DX_FILTERTYPE filter);

// --- matrices (row vectors, left-handed as the device expects) ---
struct D3DXMATRIX : public D3DMATRIX {
  D3DXMATRIX() = default;
  explicit D3DXMATRIX(const D3DMATRIX& m) : D3DMATRIX(m) {}
  float& operator()(int row, int col) { return (&_11)[row * 4 + col]; }
  float operator()(int row, int col) const { return (&_11)[row * 4 + col]; }
};
struct D3DXVECTOR3 : public D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float ax, float ay, float az) { x = ax, y = ay, z = az; }
};

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zn, float zf);
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom,
                                       float top, float zn, float zf);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                       float zf);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
// Null when the matrix cannot be inverted.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
