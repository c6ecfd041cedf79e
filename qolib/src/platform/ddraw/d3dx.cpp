// D3DX: texture creation fitted to the device, loading pixels from memory, matrices.
#include "platform/ddraw/d3dx.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/ddraw/d3dx_test_config.h"
#include "platform/ddraw/device.h"

namespace {

// Made on first use and never deleted, so it stays usable while other static objects are being
// destroyed.
TQoFaultTable& Faults() {
  static TQoFaultTable* table = new TQoFaultTable;
  return *table;
}
// Any nonzero result makes the calling function return it at once, before it has done any work;
// zero lets it carry on.
inline HRESULT Fault(TQoD3DXCall call) { return Faults().Take(int(call)); }
// Initialise calls not yet undone. Creating and loading textures are refused while it is 0; the
// matrix functions don't look at it.
std::atomic<int> gInitialised{0};

// Pairs up with FormatOf: a format added to one switch must be added to the other, or it can't
// make the round trip. R5G5B5 is the kind with an unused top bit, and anything not listed becomes
// kUnknown, which callers must handle.
TQoPixelKind KindOf(D3DX_SURFACEFORMAT f) {
  switch (f) {
    case D3DX_SF_R8G8B8: return TQoPixelKind::kR8G8B8;
    case D3DX_SF_A8R8G8B8: return TQoPixelKind::kA8R8G8B8;
    case D3DX_SF_X8R8G8B8: return TQoPixelKind::kX8R8G8B8;
    case D3DX_SF_R5G6B5: return TQoPixelKind::kR5G6B5;
    case D3DX_SF_R5G5B5: return TQoPixelKind::kX1R5G5B5;
    case D3DX_SF_A1R5G5B5: return TQoPixelKind::kA1R5G5B5;
    case D3DX_SF_A4R4G4B4: return TQoPixelKind::kA4R4G4B4;
    default: return TQoPixelKind::kUnknown;
  }
}

D3DX_SURFACEFORMAT FormatOf(TQoPixelKind k) {
  switch (k) {
    case TQoPixelKind::kR8G8B8: return D3DX_SF_R8G8B8;
    case TQoPixelKind::kA8R8G8B8: return D3DX_SF_A8R8G8B8;
    case TQoPixelKind::kX8R8G8B8: return D3DX_SF_X8R8G8B8;
    case TQoPixelKind::kR5G6B5: return D3DX_SF_R5G6B5;
    case TQoPixelKind::kX1R5G5B5: return D3DX_SF_R5G5B5;
    case TQoPixelKind::kA1R5G5B5: return D3DX_SF_A1R5G5B5;
    case TQoPixelKind::kA4R4G4B4: return D3DX_SF_A4R4G4B4;
    default: return D3DX_SF_UNKNOWN;
  }
}

// Smallest power of two not below v: 100 gives 128, 128 stays and 0 gives 1. The second loop
// condition stops at the top bit, where another shift would make p zero and the loop endless.
DWORD NextPow2(DWORD v) {
  DWORD p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// The context must point to a vector of TQoPixelKind. Returning OK each time keeps the enumeration
// going, so the caller sees the full list.
HRESULT CollectFormats(DDPIXELFORMAT* f, void* context) {
  static_cast<std::vector<TQoPixelKind>*>(context)->push_back(QoPixelKindOf(*f));
  return D3DENUMRET_OK;
}

}  // namespace

void QoD3DXFail(TQoD3DXCall call, HRESULT result, int count, int skip) { Faults().Fail(int(call), result, count, skip); }
int QoD3DXCalls(TQoD3DXCall call) { return Faults().Calls(int(call)); }
// Touches the fault table alone; the count of initialisations stays as it was.
void QoD3DXReset() { Faults().Reset(); }

// An injected failure leaves the count unchanged, so a failed call needs no matching
// D3DXUninitialize.
HRESULT D3DXInitialize() {
  if (HRESULT hr = Fault(TQoD3DXCall::kInitialize)) return hr;
  ++gInitialised;
  return S_OK;
}

// A surplus call still succeeds and leaves the count at 0, so that the next D3DXInitialize takes
// effect.
HRESULT D3DXUninitialize() {
  if (gInitialised > 0) --gInitialised;
  return S_OK;
}

// Fits the wanted size to the device's limits, picks a format it offers, then creates the surface.
// On failure *out is null and the other parameters keep their values; on success they receive what
// was really created, which may differ from the request. Null flags, format or mipLevels are
// allowed.
HRESULT D3DXCreateTexture(IDirect3DDevice7* device, DWORD* flags, DWORD* width, DWORD* height,
                          D3DX_SURFACEFORMAT* format, PALETTEENTRY*, IDirectDrawSurface7** out, DWORD* mipLevels) {
  if (!out) return D3DXERR_INVALIDPARAMETER;
  *out = nullptr;
  if (!device || !width || !height || *width == 0 || *height == 0) return D3DXERR_INVALIDPARAMETER;
  if (gInitialised <= 0) return D3DXERR_NOTINITIALIZED;
  // Comes after the argument checks, so calls refused above don't use up an injected fault.
  if (HRESULT hr = Fault(TQoD3DXCall::kCreateTexture)) return hr;
  TQoDevice* dev = static_cast<TQoDevice*>(device);
  const D3DDEVICEDESC7& caps = dev->Desc();
  IDirect3D7* d3d = nullptr;
  // GetDirect3D adds a reference, which is given back as soon as the owner is read. dd is then
  // used without a reference of its own, so it relies on the owner being kept alive elsewhere.
  dev->GetDirect3D(&d3d);
  TQoDirectDraw* dd = static_cast<TQoDirect3D*>(d3d)->Owner();
  d3d->Release();

  // Size: within the device's limits, powers of two and square where it needs them.
  DWORD w = std::clamp(*width, caps.dwMinTextureWidth, caps.dwMaxTextureWidth);
  DWORD h = std::clamp(*height, caps.dwMinTextureHeight, caps.dwMaxTextureHeight);
  // A square-only device gets powers of two as well. 100 x 60 becomes 128 x 64 here, and 128 x 128
  // after the next step if it must be square.
  if (caps.dpcTriCaps.dwTextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY)) {
    w = std::min(NextPow2(w), caps.dwMaxTextureWidth);
    h = std::min(NextPow2(h), caps.dwMaxTextureHeight);
  }
  if (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);
  // Doubles the shorter side until the ratio fits, which keeps powers of two: 256 x 16 with a
  // limit of 8 becomes 256 x 32. A limit of 0 must skip the loops, as their conditions would
  // compare with 0 and stay true.
  if (caps.dwMaxTextureAspectRatio) {
    while (w > h * caps.dwMaxTextureAspectRatio) h *= 2;
    while (h > w * caps.dwMaxTextureAspectRatio) w *= 2;
  }

  // Format: the one asked for when the device offers it, else the nearest offered.
  std::vector<TQoPixelKind> offered;
  dev->EnumTextureFormats(&CollectFormats, &offered);
  const TQoPixelKind wanted = KindOf(format ? *format : D3DX_SF_UNKNOWN);
  // No format, or one KindOf doesn't know, counts as wanting alpha, so transparency isn't lost
  // without notice.
  const bool alpha = wanted == TQoPixelKind::kUnknown || QoMakePixelFormat(wanted).dwRGBAlphaBitMask != 0;
  // The wanted kind goes first and the first match wins, so its second appearance further down the
  // list does no harm.
  std::vector<TQoPixelKind> order = {wanted};
  if (alpha)
    order.insert(order.end(), {TQoPixelKind::kA8R8G8B8, TQoPixelKind::kA4R4G4B4, TQoPixelKind::kA1R5G5B5});
  else
    order.insert(order.end(), {TQoPixelKind::kX8R8G8B8, TQoPixelKind::kR5G6B5, TQoPixelKind::kX1R5G5B5,
                               TQoPixelKind::kA8R8G8B8, TQoPixelKind::kA1R5G5B5, TQoPixelKind::kA4R4G4B4});
  TQoPixelKind chosen = TQoPixelKind::kUnknown;
  // kUnknown is skipped even if the device's list contains it. A request with alpha falls back to
  // alpha formats alone, so it fails on a device that offers none; one without alpha tries the
  // opaque formats before those with alpha.
  for (TQoPixelKind k : order)
    if (k != TQoPixelKind::kUnknown && std::find(offered.begin(), offered.end(), k) != offered.end()) {
      chosen = k;
      break;
    }
  if (chosen == TQoPixelKind::kUnknown) return DDERR_INVALIDPIXELFORMAT;

  // Counts the halvings of the longer side down to 1, plus the full size: 256 x 64 gives 9 levels.
  // Null flags mean a full chain.
  DWORD levels = 1;
  if (!flags || !(*flags & D3DX_TEXTURE_NOMIPMAP))
    for (DWORD s = std::max(w, h); s > 1; s >>= 1) ++levels;
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = w;
  desc.dwHeight = h;
  desc.ddpfPixelFormat = QoMakePixelFormat(chosen);
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (levels > 1 ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0u) |
                        ((caps.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
  IDirectDrawSurface7* surface = nullptr;
  if (HRESULT hr = dd->CreateSurface(&desc, &surface, nullptr)) return hr;
  // The description above carries no level count, so it is recorded on the surface here.
  TQoSurface::From(surface)->SetMipLevels(levels);
  *out = surface;
  *width = w;
  *height = h;
  if (format) *format = FormatOf(chosen);
  if (mipLevels) *mipLevels = levels;
  return S_OK;
}

// Converts source rows to the texture's format one to one. The filter and palette are ignored and
// nothing is scaled, so the source must hold at least as many texels as the target rectangle.
HRESULT D3DXLoadTextureFromMemory(IDirect3DDevice7* device, IDirectDrawSurface7* texture, DWORD, void* source,
                                  PALETTEENTRY*, D3DX_SURFACEFORMAT sourceFormat, DWORD sourcePitch, RECT* destRect,
                                  D3DX_FILTERTYPE) {
  if (!device || !texture || !source) return D3DXERR_INVALIDPARAMETER;
  if (gInitialised <= 0) return D3DXERR_NOTINITIALIZED;
  if (HRESULT hr = Fault(TQoD3DXCall::kLoadTextureFromMemory)) return hr;
  TQoSurface* s = TQoSurface::From(texture);
  if (s->Lost()) return DDERR_SURFACELOST;
  const TQoPixelLayout src(QoMakePixelFormat(KindOf(sourceFormat)));
  if (!src.IsValid() || !s->Layout().IsValid()) return D3DXERR_INVALIDPARAMETER;
  RECT r = destRect ? *destRect : RECT{0, 0, LONG(s->Width()), LONG(s->Height())};
  // Refuses empty and inverted rectangles too, so w and h below are at least 1 and the writes stay
  // inside the surface.
  if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top || r.right > LONG(s->Width()) ||
      r.bottom > LONG(s->Height()))
    return D3DXERR_INVALIDPARAMETER;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The default pitch means tightly packed rows: 64 texels of 2 bytes give 128. A smaller explicit
  // pitch is refused, since rows would overlap.
  const size_t pitch = sourcePitch == D3DX_DEFAULT ? size_t(w) * src.Bytes() : sourcePitch;
  if (pitch < size_t(w) * src.Bytes()) return D3DXERR_INVALIDPARAMETER;
  QoDrawDeferred();  // a held-back draw may read the texels replaced here
  // One row of 32-bit texels, reused for each line, is the common form between the two layouts.
  std::vector<uint32_t> row(static_cast<size_t>(w));
  const TQoPixelLayout& dst = s->Layout();
  for (int y = 0; y < h; ++y) {
    src.UnpackRow(static_cast<const uint8_t*>(source) + size_t(y) * pitch, row.data(), w);
    // The rectangle offsets the target only: the source's first texel lands at (r.left, r.top).
    dst.PackRow(row.data(), s->Pixels() + size_t(r.top + y) * s->Pitch() + size_t(r.left) * dst.Bytes(), w);
  }
  return S_OK;
}

// --- matrices ---

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  std::memset(out, 0, sizeof *out);
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// For row vectors the result applies a first, then b. The sum is built in a local matrix, so out
// may be the same object as a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += (*a)(i, k) * (*b)(k, j);
      r(i, j) = s;
    }
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_41 = x, out->_42 = y, out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_11 = x, out->_22 = y, out->_33 = z;
  return out;
}

// The angle is in radians. A quarter turn takes (1, 0) to (0, 1), as the point picks up the first
// row.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  D3DXMatrixIdentity(out);
  const float c = std::cos(angle), s = std::sin(angle);
  out->_11 = c, out->_12 = s, out->_21 = -s, out->_22 = c;
  return out;
}

// Maps z from zn..zf to 0..1: with 1 and 5, _33 is 0.25 and _43 is -0.25, so z = 5 gives 1. The
// width and height must not be 0, nor zn equal to zf.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  D3DXMatrixIdentity(out);
  out->_11 = 2.0f / w;
  out->_22 = 2.0f / h;
  out->_33 = 1.0f / (zf - zn);
  out->_43 = zn / (zn - zf);
  return out;
}

// Maps l..r and b..t to -1..1. With l = 0 and r = 640, x = 0 gives -1 and x = 640 gives 1; passing
// b = 480 and t = 0 makes y run downwards, as on screen.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
  D3DXMatrixIdentity(out);
  out->_11 = 2.0f / (r - l);
  out->_22 = 2.0f / (t - b);
  out->_33 = 1.0f / (zf - zn);
  out->_41 = (l + r) / (l - r);
  out->_42 = (t + b) / (b - t);
  out->_43 = zn / (zn - zf);
  return out;
}

// fovY is the full vertical angle in radians and aspect is width over height. _34 copies z into w
// for the later division, which is why _44 has to stay 0. With zn = 1 and zf = 5, z = 5 gives
// (6.25 - 1.25) / 5 = 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
  std::memset(out, 0, sizeof *out);
  const float y = 1.0f / std::tan(fovY * 0.5f);
  out->_11 = y / aspect;
  out->_22 = y;
  out->_33 = zf / (zf - zn);
  out->_34 = 1.0f;
  out->_43 = -zn * zf / (zf - zn);
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  auto sub = [](const D3DVECTOR& a, const D3DVECTOR& b) { return D3DVECTOR{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto cross = [](const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto dot = [](const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  // A zero vector is returned as it is instead of being divided by 0. When eye equals at, or up is
  // parallel to the view, some axes are therefore zero and the matrix has no inverse.
  auto norm = [&](D3DVECTOR v) {
    float l = std::sqrt(dot(v, v));
    return l > 0 ? D3DVECTOR{v.x / l, v.y / l, v.z / l} : v;
  };
  D3DVECTOR z = norm(sub(*at, *eye));
  D3DVECTOR x = norm(cross(*up, z));
  // Needs no scaling, being the cross product of two perpendicular unit vectors. The order of the
  // operands here and above makes the axes left-handed.
  D3DVECTOR y = cross(z, x);
  D3DXMatrixIdentity(out);
  // The axes go into the columns, so a row vector times the matrix yields its dot product with
  // each axis; the last row then moves the eye to the origin.
  out->_11 = x.x, out->_12 = y.x, out->_13 = z.x;
  out->_21 = x.y, out->_22 = y.y, out->_23 = z.y;
  out->_31 = x.z, out->_32 = y.z, out->_33 = z.z;
  out->_41 = -dot(x, *eye), out->_42 = -dot(y, *eye), out->_43 = -dot(z, *eye);
  return out;
}

// Returns null and a determinant of 0 for a singular matrix, leaving out untouched. The input is
// copied before anything is written, so out may be m itself.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  // Gauss-Jordan with partial pivoting in double precision.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = (*m)(i, j);
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  double det = 1.0;
  for (int c = 0; c < 4; ++c) {
    // The largest entry left in the column becomes the pivot, which avoids dividing by a tiny or
    // zero value while a better row exists.
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-30) {
      if (determinant) *determinant = 0.0f;
      return nullptr;
    }
    if (p != c) {
      std::swap(a[p], a[c]);
      // Swapping two rows flips the determinant's sign.
      det = -det;
    }
    // Must use the pivot before the row is scaled, since it becomes 1 afterwards.
    det *= a[c][c];
    const double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= inv;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        // Kept in a copy because the inner loop overwrites a[r][c] halfway through the row. Rows
        // above the pivot are cleared as well, so no back substitution is needed.
        const double f = a[r][c];
        for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
      }
  }
  // The left half is now the identity and the right half the inverse.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) (*out)(i, j) = float(a[i][j + 4]);
  if (determinant) *determinant = float(det);
  return out;
}
