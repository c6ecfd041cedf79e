// Direct3D: the devices an adapter offers, their descriptions, z-buffer formats and
// device creation.
#include <atomic>
#include <cstring>

#include "platform/ddraw/device.h"

// Lets a caller list the devices an adapter can offer and create one on a render target, answering
// from the adapter's settings rather than from real hardware. Describe decides for each device
// GUID whether it is offered and with what abilities; enumeration, z-buffer formats and device
// creation all go through it, so they agree. Enumeration and creation first ask a process-wide
// fault table, where a test can have a call fail. That table and the triangle counter are shared
// by all objects until QoD3DReset.
const GUID IID_IDirect3D7 = {0x5a0c6f21, 0x4b1e, 0x4f52, {0x9d, 0x1e, 0x51, 0x6f, 0x03, 0x00, 0x00, 0x07}};
const GUID IID_IDirect3DRGBDevice = {0x5a0c6f21, 0x4b1e, 0x4f52, {0x9d, 0x1e, 0x51, 0x6f, 0x10, 0x00, 0x00, 0x07}};
const GUID IID_IDirect3DHALDevice = {0x5a0c6f21, 0x4b1e, 0x4f52, {0x9d, 0x1e, 0x51, 0x6f, 0x11, 0x00, 0x00, 0x07}};
const GUID IID_IDirect3DTnLHalDevice = {0x5a0c6f21, 0x4b1e, 0x4f52, {0x9d, 0x1e, 0x51, 0x6f, 0x12, 0x00, 0x00, 0x07}};

// Made on first use, so callers need not care about the order of static initialisation, and never
// deleted, so it can still be used while the process shuts down.
TQoFaultTable& QoD3DFaults() {
  static TQoFaultTable* table = new TQoFaultTable;
  return *table;
}
void QoD3DFail(TQoD3DCall call, HRESULT result, int count, int skip) {
  QoD3DFaults().Fail(int(call), result, count, skip);
}
int QoD3DCalls(TQoD3DCall call) { return QoD3DFaults().Calls(int(call)); }

namespace {
std::atomic<unsigned long long> gTriangles{0};
}  // namespace

// Three vertices make one list triangle, with leftovers dropped: 7 give 2. A strip or fan of 5
// gives 3. The test for 3 keeps the unsigned subtraction from wrapping on shorter runs; points and
// lines add nothing.
void QoD3DCountTriangles(D3DPRIMITIVETYPE type, DWORD count) {
  if (type == D3DPT_TRIANGLELIST) gTriangles += count / 3;
  else if (type >= D3DPT_TRIANGLESTRIP && count >= 3) gTriangles += count - 2;
}

unsigned long long QoD3DTriangles() { return gTriangles; }

void QoD3DReset() {
  QoD3DFaults().Reset();
  gTriangles = 0;
}

IDirect3D7* QoCreateDirect3D(TQoDirectDraw* owner) { return new TQoDirect3D(owner); }

// The reference keeps the owner, and so the adapter that Describe reads, alive as long as this
// object.
TQoDirect3D::TQoDirect3D(TQoDirectDraw* owner) : mOwner(owner) { mOwner->AddRef(); }
TQoDirect3D::~TQoDirect3D() { mOwner->Release(); }

ULONG TQoDirect3D::AddRef() { return ++mRefs; }
// The count is returned from a local because the object may be gone by then.
ULONG TQoDirect3D::Release() {
  ULONG left = --mRefs;
  if (left == 0) delete this;
  return left;
}
HRESULT TQoDirect3D::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(iid == IID_IDirect3D7)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDirect3D7*>(this);
  return S_OK;
}

// The RGB device is always offered, HAL needs hardware rasterisation, and T&L needs that and
// hardware transform as well. On false, the description is left unwritten and must not be read.
bool TQoDirect3D::Describe(const GUID& device, D3DDEVICEDESC7* d) const {
  const TQoAdapter& a = mOwner->Adapter();
  const bool software = device == IID_IDirect3DRGBDevice;
  const bool hal = device == IID_IDirect3DHALDevice;
  const bool tnl = device == IID_IDirect3DTnLHalDevice;
  if (!software && !(hal && a.hwRasterization) && !(tnl && a.hwRasterization && a.hwTransformAndLight)) return false;
  std::memset(d, 0, sizeof *d);
  d->dwDevCaps = D3DDEVCAPS_DRAWPRIMTLVERTEX;
  if (!software) d->dwDevCaps |= D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
  if (tnl) d->dwDevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  if (a.separateTextureMemories && !software) d->dwDevCaps |= D3DDEVCAPS_SEPARATETEXTUREMEMORIES;
  for (D3DPRIMCAPS* c : {&d->dpcLineCaps, &d->dpcTriCaps}) {
    c->dwSize = sizeof *c;
    c->dwShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | (a.specularGouraud ? D3DPSHADECAPS_SPECULARGOURAUDRGB : 0u);
    c->dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                       (a.pow2Textures ? D3DPTEXTURECAPS_POW2 : 0u) |
                       (a.squareTexturesOnly ? D3DPTEXTURECAPS_SQUAREONLY : 0u);
    c->dwSrcBlendCaps = c->dwDestBlendCaps = 0x1FFF;
    c->dwZCmpCaps = c->dwAlphaCmpCaps = 0xFF;
  }
  // CreateDevice tests the target's depth against this mask; the software device takes all three
  // depths whatever the adapter says.
  d->dwDeviceRenderBitDepth = software ? (DDBD_16 | DDBD_24 | DDBD_32) : a.renderDepths;
  d->dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
  d->dwMinTextureWidth = d->dwMinTextureHeight = 1;
  d->dwMaxTextureWidth = software ? 2048 : a.maxTextureWidth;
  d->dwMaxTextureHeight = software ? 2048 : a.maxTextureHeight;
  d->dwMaxTextureRepeat = 8192;
  d->dwMaxTextureAspectRatio = a.maxTextureAspect;
  d->dwMaxAnisotropy = 1;
  d->dvGuardBandLeft = d->dvGuardBandTop = -32768.0f;
  d->dvGuardBandRight = d->dvGuardBandBottom = 32767.0f;
  d->dwFVFCaps = 1;
  d->wMaxTextureBlendStages = 1;
  d->wMaxSimultaneousTextures = 1;
  d->dwMaxActiveLights = 8;
  d->dvMaxVertexW = 1e10f;
  d->deviceGUID = device;
  return true;
}

HRESULT TQoDirect3D::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kEnumDevices)) return hr;
  struct TEntry {
    const GUID* guid;
    const char* description;
    const char* name;
  };
  static const TEntry kDevices[] = {
      {&IID_IDirect3DRGBDevice, "Software rasteriser", "RGB Emulation"},
      {&IID_IDirect3DHALDevice, "Hardware rasterisation", "Direct3D HAL"},
      {&IID_IDirect3DTnLHalDevice, "Hardware transform and lighting", "Direct3D T&L HAL"},
  };
  for (const TEntry& e : kDevices) {
    D3DDEVICEDESC7 desc;
    if (!Describe(*e.guid, &desc)) continue;
    // The callback gets writable copies, good only during the call, so the constant table stays
    // untouched.
    char description[64], name[64];
    std::snprintf(description, sizeof description, "%s", e.description);
    std::snprintf(name, sizeof name, "%s", e.name);
    // A cancel ends the listing early but still counts as success.
    if (callback(description, name, &desc, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

HRESULT TQoDirect3D::EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kEnumZBufferFormats)) return hr;
  D3DDEVICEDESC7 desc;
  if (!Describe(device, &desc)) return DDERR_INVALIDPARAMS;
  // A copy, so a callback that writes to a format cannot change the adapter's own list.
  std::vector<DDPIXELFORMAT> formats = mOwner->Adapter().zbufferFormats;
  for (DDPIXELFORMAT& f : formats)
    if (callback(&f, context) == D3DENUMRET_CANCEL) break;
  return D3D_OK;
}

HRESULT TQoDirect3D::CreateDevice(REFCLSID device, IDirectDrawSurface7* target, IDirect3DDevice7** out) {
  if (!out || !target) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kCreateDevice)) return hr;
  D3DDEVICEDESC7 desc;
  if (!Describe(device, &desc)) return DDERR_INVALIDPARAMS;
  TQoSurface* surface = TQoSurface::From(target);
  if (!(surface->Caps().dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
  const DDPIXELFORMAT& f = surface->Format();
  // Must come before the depth is worked out, where 8 bits would fall through to DDBD_32.
  if (f.dwFlags & DDPF_PALETTEINDEXED8) return DDERR_NOPALETTEATTACHED;
  // 15 and 16 bits share one flag, so a 15-bit target passes wherever DDBD_16 is offered.
  DWORD depthBit = f.dwRGBBitCount == 16 || f.dwRGBBitCount == 15 ? DDBD_16
                   : f.dwRGBBitCount == 24                         ? DDBD_24
                                                                   : DDBD_32;
  if (!(desc.dwDeviceRenderBitDepth & depthBit)) return DDERR_INVALIDPIXELFORMAT;
  // Only hardware devices insist on video memory; the software device also draws to system memory.
  if ((desc.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) && !surface->InVideoMemory()) return D3DERR_SURFACENOTINVIDMEM;
  if (surface->Lost()) return DDERR_SURFACELOST;
  *out = new TQoDevice(this, desc, surface);
  return D3D_OK;
}

HRESULT TQoDirect3D::EvictManagedTextures() { return D3D_OK; }
