// The DirectDraw object: adapter, cooperative level, display mode, surface creation and
// video memory accounting; DirectDrawCreateEx and adapter enumeration.
#include <algorithm>
#include <cstring>

#include "platform/ddraw/backend.h"
#include "platform/ddraw/d3d.h"
#include "platform/ddraw/ddinternal.h"
#include "platform/ddraw/headless/headlesssink.h"
#include "platform/ddraw/systemsink.h"
#include "platform/win32/winbackend.h"

// Defined in direct3d.cpp; QueryInterface calls it when the Direct3D interface is asked for.
IDirect3D7* QoCreateDirect3D(TQoDirectDraw* owner);  // direct3d.cpp

const GUID IID_IDirectDraw7 = {0x5a0c6f21, 0x4b1e, 0x4f52, {0x9d, 0x1e, 0x51, 0x6f, 0x01, 0x00, 0x00, 0x07}};
const GUID IID_IDirectDrawSurface7 = {0x5a0c6f21, 0x4b1e, 0x4f52, {0x9d, 0x1e, 0x51, 0x6f, 0x02, 0x00, 0x00, 0x07}};

namespace {
// Set only through QoSetWindowBackend; null means QoWindowBackend chooses one itself. The pointer
// is borrowed and not deleted here.
TQoWindowBackend* gBackend = nullptr;

// The index goes into both the first field and the last byte, so adapters at different positions
// get different identifiers: index 1 gives 0x7d3c0a01 at the front and 1 at the end.
GUID AdapterGuid(int index) {
  return GUID{0x7d3c0a00u + uint32_t(index), 0x51a2, 0x4c0e, {0x8f, 0x33, 0x10, 0x20, 0x30, 0x40, 0x50, uint8_t(index)}};
}
}  // namespace

// Built on first use and never deleted, so objects released late in program exit can still take
// the mutex and unregister themselves. The initialiser must not call QoDDraw itself, since the
// static is still being built at that point.
TQoDDrawGlobals& QoDDraw() {
  static TQoDDrawGlobals* globals = [] {
    auto* g = new TQoDDrawGlobals;
    g->profile = QoDefaultDisplayProfile();
    return g;
  }();
  return *globals;
}

// A real window's backend takes the frames when one is in use (the game's SDL window).
TQoWindowBackend* QoWindowBackend() {
  // An explicitly set backend wins over both built-in sinks, even when a real window presents
  // frames.
  if (gBackend) return gBackend;
  return QoWin32Backend()->PresentsFrames() ? static_cast<TQoWindowBackend*>(QoSystemSink()) : QoHeadlessSink();
}
void QoSetWindowBackend(TQoWindowBackend* backend) { gBackend = backend; }

// --- profile and test hooks ---

TQoAdapter QoDefaultAdapter() {
  TQoAdapter a;
  a.guid = AdapterGuid(0);
  // Two depths times four sizes give eight modes, the 16-bit ones first. EnumDisplayModes reports
  // them in this order, and SetDisplayMode accepts only what is in this list.
  for (DWORD bits : {16u, 32u})
    for (auto [w, h] : {std::pair<DWORD, DWORD>{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}})
      a.modes.push_back({w, h, bits});
  a.textureFormats = {QoMakePixelFormat(TQoPixelKind::kA8R8G8B8), QoMakePixelFormat(TQoPixelKind::kX8R8G8B8),
                      QoMakePixelFormat(TQoPixelKind::kR5G6B5), QoMakePixelFormat(TQoPixelKind::kX1R5G5B5),
                      QoMakePixelFormat(TQoPixelKind::kA1R5G5B5), QoMakePixelFormat(TQoPixelKind::kA4R4G4B4)};
  a.zbufferFormats = {QoMakePixelFormat(TQoPixelKind::kZ16), QoMakePixelFormat(TQoPixelKind::kZ24)};
  return a;
}

TQoDisplayProfile QoDefaultDisplayProfile() {
  TQoDisplayProfile p;
  p.adapters.push_back(QoDefaultAdapter());
  return p;
}

// Replaces the profile under objects that may already exist. They hold only an adapter index, so
// they see the new adapter data at once, but keep their current mode until SetDisplayMode or
// RestoreDisplayMode changes it.
void QoDDrawSetProfile(const TQoDisplayProfile& profile) {
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  QoDDraw().profile = profile;
  // Adapters that come without an identifier get one from their position, so that
  // DirectDrawCreateEx can tell them apart.
  for (size_t i = 0; i < QoDDraw().profile.adapters.size(); ++i)
    if (QoDDraw().profile.adapters[i].guid == GUID{})
      QoDDraw().profile.adapters[i].guid = AdapterGuid(int(i));
}

// The reference is to the live profile, so its content changes with the next QoDDrawSetProfile.
const TQoDisplayProfile& QoDDrawProfile() { return QoDDraw().profile; }

// The fault table is keyed by the enum's integer value and has its own lock, so the global mutex
// is not needed here.
void QoDDrawFail(TQoDDrawCall call, HRESULT result, int count, int skip) {
  QoDDraw().faults.Fail(int(call), result, count, skip);
}
int QoDDrawCalls(TQoDDrawCall call) { return QoDDraw().faults.Calls(int(call)); }

void QoDDrawLoseAllSurfaces() {
  QoDrawDeferred();  // before the surfaces lose their content, as if drawn at once
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  for (TQoSurface* s : QoDDraw().surfaces) s->SetLost(true);
}

// Counts the surfaces registered across all DirectDraw objects, not those of a single one.
int QoDDrawLiveSurfaces() {
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  return int(QoDDraw().surfaces.size());
}
int QoDDrawLiveObjects() {
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  return int(QoDDraw().objects.size());
}

// One counter per thread, so no lock is needed and work on other threads does not show. Nothing
// here sets it back to zero, QoDDrawReset included, so a measurement is the difference between two
// readings.
static thread_local uint64_t gSurfacePixelBytes = 0;
void QoCountSurfacePixelBytes(size_t bytes) { gSurfacePixelBytes += bytes; }
uint64_t QoSurfacePixelBytesOnThisThread() { return gSurfacePixelBytes; }

// Puts back the default profile, forgets injected faults and call counts, and drops the backend
// override. Live objects and surfaces stay registered; they end only when released.
void QoDDrawReset() {
  QoDDrawSetProfile(QoDefaultDisplayProfile());
  QoDDraw().faults.Reset();
  QoSetWindowBackend(nullptr);
  QoHeadlessSink()->Clear();
}

// --- creation and enumeration ---

HRESULT DirectDrawCreateEx(const GUID* adapter, void** out, REFIID iid, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Aggregation is refused, and the only interface that can be asked for is IDirectDraw7. *out is
  // already null here, so later failures leave no stale pointer with the caller.
  if (outer || !(iid == IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
  // The fault check follows the argument checks, so a call with bad arguments is neither counted
  // nor uses up an injected failure. A result of zero means carry on.
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kCreate)) return hr;
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  const auto& adapters = QoDDraw().profile.adapters;
  if (adapters.empty()) return DDERR_NOTFOUND;
  // A null adapter means the primary display, index 0. With an identifier given, the index starts
  // at -1 so that "no match" can be told from "first adapter".
  int index = 0;
  if (adapter) {
    index = -1;
    for (size_t i = 0; i < adapters.size(); ++i)
      if (adapters[i].hasGuid && adapters[i].guid == *adapter) index = int(i);
    if (index < 0) return DDERR_INVALIDPARAMS;
  }
  *out = static_cast<IDirectDraw7*>(new TQoDirectDraw(index));
  return DD_OK;
}

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags) {
  if (!callback) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kEnumerate)) return hr;
  // The list is copied under the lock and walked without it, so the callback may call back into
  // DirectDraw or even replace the profile without disturbing this loop.
  std::vector<TQoAdapter> adapters;
  {
    std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
    adapters = QoDDraw().profile.adapters;
  }
  char name[] = "display";
  for (size_t i = 0; i < adapters.size(); ++i) {
    // Adapters after the first are reported only if the caller asks for secondary devices,
    // attached or detached; the two flags are not told apart.
    if (i > 0 && !(flags & (DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES))) break;
    // The identifier and description handed to the callback are locals of this iteration, so the
    // callback must copy what it wants to keep.
    GUID guid = adapters[i].guid;
    std::string description = adapters[i].description;
    // The primary display driver is reported without an identifier.
    GUID* id = (i == 0 || !adapters[i].hasGuid) ? nullptr : &guid;
    if (!callback(id, description.data(), name, context, nullptr)) break;
  }
  return DD_OK;
}

// --- TQoDirectDraw ---

TQoDirectDraw::TQoDirectDraw(int adapter) : mAdapter(adapter) {
  const TQoDisplayProfile& p = QoDDraw().profile;
  mModeWidth = p.desktopWidth;
  mModeHeight = p.desktopHeight;
  mModeBits = p.desktopBits;
  QoDDraw().objects.push_back(this);
}

// Unregisters the object and gives up exclusive mode if it held it; otherwise the global owner
// would point at a dead object and block others from going exclusive.
TQoDirectDraw::~TQoDirectDraw() {
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  auto& objects = QoDDraw().objects;
  objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
  if (QoDDraw().exclusiveOwner == this) QoDDraw().exclusiveOwner = nullptr;
}

ULONG TQoDirectDraw::AddRef() { return ++mRefs; }
ULONG TQoDirectDraw::Release() {
  // The count is kept in a local because the members are gone after the delete.
  ULONG left = --mRefs;
  if (left == 0) delete this;
  return left;
}

HRESULT TQoDirectDraw::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kQueryInterface)) return hr;
  if (iid == IID_IDirectDraw7) {
    AddRef();
    *out = static_cast<IDirectDraw7*>(this);
    return S_OK;
  }
  if (iid == IID_IDirect3D7) {
    *out = QoCreateDirect3D(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

// The profile can be replaced by one with fewer adapters while this object lives. The index is
// therefore checked on each call, and an empty adapter with no modes stands in when it is out of
// range.
const TQoAdapter& TQoDirectDraw::Adapter() const {
  const auto& adapters = QoDDraw().profile.adapters;
  static const TQoAdapter kNone;
  return size_t(mAdapter) < adapters.size() ? adapters[size_t(mAdapter)] : kNone;
}

DDPIXELFORMAT TQoDirectDraw::ModeFormat() const {
  switch (mModeBits) {
    case 15: return QoMakePixelFormat(TQoPixelKind::kX1R5G5B5);
    case 16: return QoMakePixelFormat(TQoPixelKind::kR5G6B5);
    case 24: return QoMakePixelFormat(TQoPixelKind::kR8G8B8);
    case 32: return QoMakePixelFormat(TQoPixelKind::kX8R8G8B8);
  }
  // Other depths are described as palettised with the mode's own bit count. QoSurfaceBytesPerPixel
  // then accepts 8 bits as one byte per pixel and answers 0 for the rest, which makes
  // CreateSurface refuse them.
  DDPIXELFORMAT f;
  std::memset(&f, 0, sizeof f);
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  f.dwRGBBitCount = mModeBits;
  return f;
}

// Takes the whole amount or nothing: on failure the used total is unchanged. The budget is counted
// per DirectDraw object, against its adapter's total.
bool TQoDirectDraw::ReserveVideoMemory(size_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  if (mVideoUsed + bytes > Adapter().videoMemory) return false;
  mVideoUsed += bytes;
  return true;
}

void TQoDirectDraw::FreeVideoMemory(size_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  // Clamped so that the unsigned total cannot wrap below zero.
  mVideoUsed -= std::min(bytes, mVideoUsed);
}

DWORD TQoDirectDraw::VideoMemoryFree() const {
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  size_t total = Adapter().videoMemory;
  // A new profile may have less memory than is already in use; that reads as 0 free rather than a
  // wrapped huge number.
  return DWORD(total > mVideoUsed ? total - mVideoUsed : 0);
}

HRESULT TQoDirectDraw::CreateClipper(DWORD, IDirectDrawClipper** out, IUnknown* outer) {
  if (!out || outer) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kCreateClipper)) return hr;
  *out = new TQoClipper;
  return DD_OK;
}

// A result of 0 means the format cannot be used for a surface. Depth formats are measured by the
// depth layout, palettised ones pass only at 8 bits, and the rest take their size from the colour
// layout.
uint32_t QoSurfaceBytesPerPixel(const DDPIXELFORMAT& format, bool depth) {
  if (depth) return TQoDepthLayout::From(format).bytes;
  const DWORD kinds = format.dwFlags & (DDPF_RGB | DDPF_PALETTEINDEXED8 | DDPF_FOURCC);
  if (kinds == (DDPF_RGB | DDPF_PALETTEINDEXED8) || kinds == DDPF_PALETTEINDEXED8)
    return format.dwRGBBitCount == 8 ? 1 : 0;
  return TQoPixelLayout(format).Bytes();
}

// Shared by the primary, back buffer and plain surface paths. Checks size and format, decides
// between video and system memory, and rewrites the caps to say which one was used. *out is
// written only on success.
HRESULT TQoDirectDraw::MakeSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format,
                                   DDSCAPS2 caps, TQoSurface** out, uint8_t* pixels, LONG pitch) {
  constexpr DWORD kMaxSide = 16384;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return DDERR_INVALIDPARAMS;
  const uint32_t bytesPer = QoSurfaceBytesPerPixel(format, (caps.dwCaps & DDSCAPS_ZBUFFER) != 0);
  if (bytesPer == 0) return DDERR_INVALIDPIXELFORMAT;
  // The caller's rows must hold the surface's and start on 4-byte bounds.
  if (pixels && (pitch < LONG(width * bytesPer) || pitch % 4 != 0)) return DDERR_INVALIDPARAMS;
  // Rows are rounded up to 8 bytes for the accounting: 101 pixels at 2 bytes are 202, counted as
  // 208, times the height.
  size_t bytes = ((size_t(width) * bytesPer + 7) & ~size_t(7)) * height;
  bool askVideo = (caps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
  bool askSystem = (caps.dwCaps & DDSCAPS_SYSTEMMEMORY) != 0;
  // A primary surface counts as needing video memory even if the caller did not say so.
  bool needVideo = askVideo || (caps.dwCaps & DDSCAPS_PRIMARYSURFACE);
  bool video = false;
  // A request for system memory skips the budget. Without one, video memory is tried first, and a
  // surface that did not insist on it falls back to system memory when the budget is full.
  if (!askSystem) {
    video = ReserveVideoMemory(bytes);
    if (!video && needVideo) return DDERR_OUTOFVIDEOMEMORY;
  }
  // The requested memory flags are cleared first, so that exactly one kind of memory is recorded.
  caps.dwCaps &= ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY | DDSCAPS_LOCALVIDMEM);
  caps.dwCaps |= video ? (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM) : DDSCAPS_SYSTEMMEMORY;
  *out = new TQoSurface(this, width, height, format, caps, video, pixels, pitch);
  return DD_OK;
}

HRESULT TQoDirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) {
  if (!desc || !out || outer || !(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kCreateSurface)) return hr;
  // Held for the whole creation. MakeSurface takes the same mutex again through
  // ReserveVideoMemory, which works only because it is recursive.
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  DDSCAPS2 caps = desc->ddsCaps;
  if (caps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
    // The primary surface takes its size and format from the display mode, so a description that
    // gives its own is refused.
    if (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    DDPIXELFORMAT format = ModeFormat();
    if (QoSurfaceBytesPerPixel(format, false) == 0) return DDERR_INVALIDPIXELFORMAT;
    DWORD backBuffers = (desc->dwFlags & DDSD_BACKBUFFERCOUNT) ? desc->dwBackBufferCount : 0;
    bool flipping = (caps.dwCaps & DDSCAPS_FLIP) != 0;
    // A flipping primary has exactly one back buffer and a plain one has none: FLIP with a count
    // of 0, a count of 1 without FLIP, and a count of 2 all fail.
    if (flipping != (backBuffers > 0) || backBuffers > 1) return DDERR_INVALIDPARAMS;
    if (flipping && !IsExclusive()) return DDERR_NOEXCLUSIVEMODE;
    DDSCAPS2 frontCaps = caps;
    // The front buffer does not carry the 3D device flag; the back buffer, built from the original
    // caps, keeps it if it was asked for.
    frontCaps.dwCaps &= ~DDSCAPS_3DDEVICE;
    if (flipping) frontCaps.dwCaps |= DDSCAPS_FRONTBUFFER;
    TQoSurface* front = nullptr;
    if (HRESULT hr = MakeSurface(mModeWidth, mModeHeight, format, frontCaps, &front)) return hr;
    if (flipping) {
      DDSCAPS2 backCaps = caps;
      backCaps.dwCaps &= ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER);
      backCaps.dwCaps |= DDSCAPS_BACKBUFFER;
      TQoSurface* back = nullptr;
      if (HRESULT hr = MakeSurface(mModeWidth, mModeHeight, format, backCaps, &back)) {
        // Without its back buffer the chain is useless, so the front is dropped and the caller
        // gets the error with *out still null.
        front->Release();
        return hr;
      }
      front->mAttached.push_back(back);  // the chain owns the back buffer's reference
    }
    *out = front;
    return DD_OK;
  }
  if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  DDPIXELFORMAT format = (desc->dwFlags & DDSD_PIXELFORMAT) ? desc->ddpfPixelFormat : ModeFormat();
  // The depth flag must agree in the caps and in the pixel format, since MakeSurface picks the
  // depth or colour layout from the caps alone. A depth surface without an explicit format fails
  // here too, as the mode's format is a colour one.
  if (((caps.dwCaps & DDSCAPS_ZBUFFER) != 0) != ((format.dwFlags & DDPF_ZBUFFER) != 0))
    return DDERR_INVALIDPIXELFORMAT;
  // Client memory: only a plain system-memory surface, which nothing is attached to.
  uint8_t* pixels = nullptr;
  LONG pitch = 0;
  if (desc->dwFlags & DDSD_LPSURFACE) {
    const DWORD refused = DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER | DDSCAPS_3DDEVICE | DDSCAPS_COMPLEX |
                          DDSCAPS_MIPMAP | DDSCAPS_FLIP;
    // The caller must supply the pointer and the pitch and ask for system memory outright.
    // MakeSurface then checks that the pitch is a multiple of 4 and covers a row.
    if (!desc->lpSurface || !(desc->dwFlags & DDSD_PITCH) || !(caps.dwCaps & DDSCAPS_SYSTEMMEMORY) ||
        (caps.dwCaps & refused))
      return DDERR_INVALIDPARAMS;
    pixels = static_cast<uint8_t*>(desc->lpSurface);
    pitch = desc->lPitch;
  }
  TQoSurface* surface = nullptr;
  if (HRESULT hr = MakeSurface(desc->dwWidth, desc->dwHeight, format, caps, &surface, pixels, pitch)) return hr;
  if (desc->dwFlags & DDSD_CKSRCBLT) surface->SetColorKey(DDCKEY_SRCBLT, &desc->ddckCKSrcBlt);
  *out = surface;
  return DD_OK;
}

HRESULT TQoDirectDraw::CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** out,
                                     IUnknown* outer) {
  if (!out || outer || !entries) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kCreatePalette)) return hr;
  // Only 8-bit palettes, with ALLOW256 as the one optional extra flag.
  if (!(flags & DDPCAPS_8BIT) || (flags & ~(DDPCAPS_8BIT | DDPCAPS_ALLOW256))) return DDERR_UNSUPPORTED;
  *out = new TQoPalette(flags, entries);
  return DD_OK;
}

HRESULT TQoDirectDraw::EnumDisplayModes(DWORD, DDSURFACEDESC2* filter, void* context,
                                        LPDDENUMMODESCALLBACK2 callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // A copy, because the callback may change the profile while the loop is running.
  std::vector<TQoDisplayMode> modes = Adapter().modes;
  for (const TQoDisplayMode& m : modes) {
    // The filter narrows by width and height only; its other fields are not looked at.
    if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != m.width) continue;
    if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != m.height) continue;
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    d.dwWidth = m.width;
    d.dwHeight = m.height;
    // The bit count is rounded up to whole bytes: a 15-bit mode 640 wide gives 640 * 2 = 1280.
    d.lPitch = LONG(m.width * ((m.bits + 7) / 8));
    d.dwRefreshRate = Adapter().monitorHz;
    // ModeFormat reads the current mode's depth, so the depth is swapped in for this one call and
    // put back before the callback runs, which must see the real mode.
    DWORD saved = mModeBits;
    mModeBits = m.bits;
    d.ddpfPixelFormat = ModeFormat();
    mModeBits = saved;
    if (callback(&d, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT TQoDirectDraw::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
  // Both structures are optional. Each is cleared but keeps the dwSize its caller set; the
  // emulation caps get nothing more, so they report no abilities.
  for (DDCAPS* c : {driverCaps, emulationCaps}) {
    if (!c) continue;
    DWORD size = c->dwSize;
    std::memset(c, 0, sizeof *c);
    c->dwSize = size;
  }
  if (driverCaps) {
    driverCaps->dwCaps = 0x00000001u | 0x00000040u;  // 3D, blits
    driverCaps->dwVidMemTotal = Adapter().videoMemory;
    driverCaps->dwVidMemFree = VideoMemoryFree();
  }
  return DD_OK;
}

HRESULT TQoDirectDraw::GetDisplayMode(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kGetDisplayMode)) return hr;
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = sizeof *desc;
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  desc->dwWidth = mModeWidth;
  desc->dwHeight = mModeHeight;
  desc->lPitch = LONG(mModeWidth * ((mModeBits + 7) / 8));
  desc->dwRefreshRate = Adapter().monitorHz;
  desc->ddpfPixelFormat = ModeFormat();
  return DD_OK;
}

HRESULT TQoDirectDraw::GetMonitorFrequency(DWORD* hertz) {
  if (!hertz) return DDERR_INVALIDPARAMS;
  *hertz = Adapter().monitorHz;
  return DD_OK;
}

// Changes the mode fields only; unlike SetDisplayMode, it does not mark surfaces lost.
HRESULT TQoDirectDraw::RestoreDisplayMode() {
  const TQoDisplayProfile& p = QoDDraw().profile;
  mModeWidth = p.desktopWidth;
  mModeHeight = p.desktopHeight;
  mModeBits = p.desktopBits;
  return DD_OK;
}

HRESULT TQoDirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kSetCooperativeLevel)) return hr;
  bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  // Exclusive and fullscreen must be given together or not at all, exclusive also needs a window,
  // and anything else must say NORMAL.
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
  if (exclusive && !window) return DDERR_INVALIDPARAMS;
  if (!exclusive && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  // A reference to the global pointer, so the assignments below change the owner for all
  // DirectDraw objects. There is one exclusive owner at a time, and asking again as that owner
  // succeeds.
  TQoDirectDraw*& owner = QoDDraw().exclusiveOwner;
  if (exclusive && owner && owner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
  if (exclusive) owner = this;
  else if (owner == this) owner = nullptr;
  mWindow = window;
  mLevel = flags;
  return DD_OK;
}

// The mode must match an entry of the adapter's list in width, height and depth; a refused mode
// leaves the display and the surfaces as they were. The refresh rate and flags are ignored.
HRESULT TQoDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD, DWORD) {
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kSetDisplayMode)) return hr;
  const auto& modes = Adapter().modes;
  bool known = std::any_of(modes.begin(), modes.end(), [&](const TQoDisplayMode& m) {
    return m.width == width && m.height == height && m.bits == bits;
  });
  if (!known) return DDERR_UNSUPPORTEDMODE;
  QoDrawDeferred();  // before the surfaces lose their content, as if drawn at once
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  mModeWidth = width;
  mModeHeight = height;
  mModeBits = bits;
  for (TQoSurface* s : QoDDraw().surfaces)
    if (s->Owner() == this) s->SetLost(true);  // a mode change loses what was made before
  return DD_OK;
}

HRESULT TQoDirectDraw::WaitForVerticalBlank(DWORD, HANDLE) {
  // No display refresh to wait for; the call is counted.
  return QoDDrawFault(TQoDDrawCall::kWaitForVerticalBlank);
}

// The caps are ignored, so the figures cover all of the adapter's video memory. Either output may
// be null.
HRESULT TQoDirectDraw::GetAvailableVidMem(DDSCAPS2*, DWORD* total, DWORD* free) {
  if (total) *total = Adapter().videoMemory;
  if (free) *free = VideoMemoryFree();
  return DD_OK;
}

HRESULT TQoDirectDraw::TestCooperativeLevel() { return QoDDrawFault(TQoDDrawCall::kTestCooperativeLevel); }

HRESULT TQoDirectDraw::RestoreAllSurfaces() {
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kRestoreAllSurfaces)) return hr;
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  // Only this object's lost surfaces are restored; those of other DirectDraw objects stay lost.
  for (TQoSurface* s : QoDDraw().surfaces)
    if (s->Owner() == this && s->Lost()) s->Restore();
  return DD_OK;
}

HRESULT TQoDirectDraw::GetDeviceIdentifier(DDDEVICEIDENTIFIER2* out, DWORD) {
  if (!out) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kGetDeviceIdentifier)) return hr;
  const TQoAdapter& a = Adapter();
  std::memset(out, 0, sizeof *out);
  // snprintf cuts a long name to the fixed field and still ends it with a zero.
  std::snprintf(out->szDriver, sizeof out->szDriver, "%s", a.driver.c_str());
  std::snprintf(out->szDescription, sizeof out->szDescription, "%s", a.description.c_str());
  out->liDriverVersion.QuadPart = a.driverVersion;
  out->dwVendorId = a.vendorId;
  out->dwDeviceId = a.deviceId;
  out->dwSubSysId = a.subSysId;
  out->dwRevision = a.revision;
  out->guidDeviceIdentifier = a.guid;
  return DD_OK;
}

// --- TQoClipper ---

ULONG TQoClipper::AddRef() { return ++mRefs; }
ULONG TQoClipper::Release() {
  ULONG left = --mRefs;
  if (left == 0) delete this;
  return left;
}
// No other interface can be reached from a clipper, so the answer is fixed and out is only
// cleared.
HRESULT TQoClipper::QueryInterface(REFIID, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}
// The window is only remembered for GetHWnd; no clip region is worked out here.
HRESULT TQoClipper::SetHWnd(DWORD, HWND window) {
  mWindow = window;
  return DD_OK;
}
HRESULT TQoClipper::GetHWnd(HWND* window) {
  if (!window) return DDERR_INVALIDPARAMS;
  *window = mWindow;
  return DD_OK;
}
