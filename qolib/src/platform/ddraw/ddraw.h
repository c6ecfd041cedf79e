// Stand-in: the DirectDraw 7 interface subset the engine calls, our own declarations.
// Surfaces live in memory; the primary surface is presented to the window backend
// (platform/ddraw/backend.h). Configuration and fault injection: ddraw_test_config.h.
#pragma once

#include <cstdint>

#include "platform/ddraw/ddwintypes.h"
#include "platform/ddraw/wingdi.h"

// --- results ---
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (code)))
// Success is zero, which lets device.cpp write `if (HRESULT hr = ...) return hr;` and treat a
// nonzero value as an error.
#define DD_OK S_OK
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
// The code is ORed into the low bits, so it must stay below 0x10000: 150 is 0x96 and gives
// 0x88760096. The top bit is set, so the HRESULT is negative and counts as a failure.
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_INVALIDPIXELFORMAT MAKE_DDHRESULT(145)
#define DDERR_INVALIDCAPS MAKE_DDHRESULT(100)
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_NOCLIPPERATTACHED MAKE_DDHRESULT(205)
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
// The device answers with this from BeginScene, Clear and its draw calls while the render target
// is lost.
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_NOPALETTEATTACHED MAKE_DDHRESULT(572)
#define DDERR_EXCLUSIVEMODEALREADYSET MAKE_DDHRESULT(581)
#define DDERR_WRONGMODE MAKE_DDHRESULT(587)
#define DDERR_UNSUPPORTEDMODE MAKE_DDHRESULT(590)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_CANTCREATEDC MAKE_DDHRESULT(589)
#define DDERR_NODC MAKE_DDHRESULT(586)
#define DDERR_NOTFLIPPABLE MAKE_DDHRESULT(582)
#define DDERR_SURFACEALREADYATTACHED MAKE_DDHRESULT(410)
#define DDERR_CANNOTATTACHSURFACE MAKE_DDHRESULT(110)
#define DDERR_SURFACENOTATTACHED MAKE_DDHRESULT(608)

// --- pixel formats ---
#define DDPF_ALPHAPIXELS 0x00000001u
#define DDPF_ALPHA 0x00000002u
#define DDPF_FOURCC 0x00000004u
#define DDPF_PALETTEINDEXED8 0x00000020u
#define DDPF_RGB 0x00000040u
#define DDPF_ZBUFFER 0x00000400u
#define DDPF_STENCILBUFFER 0x00004000u
#define DDPF_LUMINANCE 0x00020000u

// Colour and depth formats share the same words, so dwFlags must be read first: DDPF_RGB selects
// the colour names, DDPF_ZBUFFER the depth and stencil names. A 5-6-5 colour format has bit count
// 16 and masks 0xF800, 0x07E0 and 0x001F.
struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  union {
    DWORD dwRGBBitCount;
    DWORD dwZBufferBitDepth;
  };
  union {
    DWORD dwRBitMask;
    DWORD dwStencilBitDepth;
  };
  union {
    DWORD dwGBitMask;
    DWORD dwZBitMask;
  };
  union {
    DWORD dwBBitMask;
    DWORD dwStencilBitMask;
  };
  union {
    // Meaningful for a colour format only when dwFlags has DDPF_ALPHAPIXELS.
    DWORD dwRGBAlphaBitMask;
    DWORD dwRGBZBitMask;
  };
};

// --- capabilities ---
#define DDSCAPS_ALPHA 0x00000002u
#define DDSCAPS_BACKBUFFER 0x00000004u
#define DDSCAPS_COMPLEX 0x00000008u
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_FRONTBUFFER 0x00000020u
#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u
// SetTexture refuses a surface without this bit, and SetRenderTarget one without DDSCAPS_3DDEVICE,
// so both must be asked for when the surface is created.
#define DDSCAPS_TEXTURE 0x00001000u
#define DDSCAPS_3DDEVICE 0x00002000u
#define DDSCAPS_VIDEOMEMORY 0x00004000u
#define DDSCAPS_ZBUFFER 0x00020000u
#define DDSCAPS_MIPMAP 0x00400000u
#define DDSCAPS_LOCALVIDMEM 0x10000000u
#define DDSCAPS2_TEXTUREMANAGE 0x00000010u
#define DDSCAPS2_ENABLEALPHACHANNEL 0x00000100u

// Flags belong to a particular word, and their values overlap: 0x10 is DDSCAPS_FLIP in dwCaps but
// DDSCAPS2_TEXTUREMANAGE in dwCaps2.
struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};

// Both ends are raw pixel values in the surface's own format, not 0xAARRGGBB. A single colour is
// given as the same value twice.
struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

// --- surface descriptions ---
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
#define DDSD_LPSURFACE 0x00000800u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_CKSRCBLT 0x00010000u
#define DDSD_MIPMAPCOUNT 0x00020000u
#define DDSD_REFRESHRATE 0x00040000u
#define DDSD_TEXTURESTAGE 0x00100000u

// Height comes before width here, unlike in most calls, so a positional initialiser is easy to get
// the wrong way round.
struct DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  // Bytes from one row to the next, which may exceed width times pixel size. Row y starts at
  // lpSurface + y * lPitch.
  LONG lPitch;
  DWORD dwBackBufferCount;
  // One word with two meanings, told apart by DDSD_MIPMAPCOUNT and DDSD_REFRESHRATE: a 60 Hz mode
  // read without checking would look like 60 mip levels.
  union {
    DWORD dwMipMapCount;
    DWORD dwRefreshRate;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  // A block handed over here ends in std::free (TQoSurface::TFreePixels), so memory from new[] or
  // a pointer into the middle of a block would corrupt the heap.
  void* lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
};

// Driver capabilities: 380 bytes as the engine dumps them; only the memory fields and
// the caps words are filled.
struct DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCKeyCaps;
  DWORD dwFXCaps;
  DWORD dwFXAlphaCaps;
  DWORD dwPalCaps;
  DWORD dwSVCaps;
  DWORD dwAlphaBltConstBitDepths;
  DWORD dwAlphaBltPixelBitDepths;
  DWORD dwAlphaBltSurfaceBitDepths;
  DWORD dwAlphaOverlayConstBitDepths;
  DWORD dwAlphaOverlayPixelBitDepths;
  DWORD dwAlphaOverlaySurfaceBitDepths;
  DWORD dwZBufferBitDepths;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  // Pads the struct to its dumped size: 17 named words and these 78 make 95, and 95 * 4 = 380
  // bytes. Naming another word means taking one from this array.
  DWORD dwOther[78];
};
static_assert(sizeof(DDCAPS) == 380, "DDCAPS is dumped as 380 bytes");

#define MAX_DDDEVICEID_STRING 512
// The strings are fixed arrays while TQoAdapter keeps std::string, so a name has room for 511
// characters and its terminating zero.
struct DDDEVICEIDENTIFIER2 {
  char szDriver[MAX_DDDEVICEID_STRING];
  char szDescription[MAX_DDDEVICEID_STRING];
  // Four 16-bit parts, highest first: TQoAdapter's default 0x0006000E000A0001 reads as 6.14.10.1.
  LARGE_INTEGER liDriverVersion;
  DWORD dwVendorId;
  DWORD dwDeviceId;
  DWORD dwSubSysId;
  DWORD dwRevision;
  GUID guidDeviceIdentifier;
  DWORD dwWHQLLevel;
};

// --- blits ---
#define DDBLT_COLORFILL 0x00000400u
#define DDBLT_DDFX 0x00000800u
#define DDBLT_KEYSRC 0x00008000u
// Takes the key from ddckSrcColorkey in DDBLTFX; DDBLT_KEYSRC uses the one set on the source
// surface.
#define DDBLT_KEYSRCOVERRIDE 0x00010000u
#define DDBLT_WAIT 0x01000000u
#define DDBLTFX_NOTEARING 0x00000008u
// Zero, so it cannot be tested with &; it is simply the absence of the two key flags below.
#define DDBLTFAST_NOCOLORKEY 0x00000000u
#define DDBLTFAST_SRCCOLORKEY 0x00000001u
#define DDBLTFAST_DESTCOLORKEY 0x00000002u
#define DDBLTFAST_WAIT 0x00000010u

struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwROP;
  // A raw pixel in the destination's format: full red is 0xF800 on a 5-6-5 surface, not 0xFF0000.
  DWORD dwFillColor;
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};

// These flags are tied to their own call and cannot be swapped: waiting is 0x1 for Flip and Lock,
// 0x10 for BltFast and 0x01000000 for Blt.
#define DDFLIP_WAIT 0x00000001u
#define DDLOCK_WAIT 0x00000001u
#define DDLOCK_READONLY 0x00000010u
#define DDLOCK_WRITEONLY 0x00000020u
#define DDLOCK_NOSYSLOCK 0x00000800u
#define DDGFS_CANFLIP 0x00000001u
#define DDGFS_ISFLIPDONE 0x00000002u
#define DDWAITVB_BLOCKBEGIN 0x00000001u
#define DDCKEY_SRCBLT 0x00000008u

// Bit-depth flags (device render and z depths).
#define DDBD_8 0x00000800u
#define DDBD_16 0x00000400u
#define DDBD_24 0x00000200u
#define DDBD_32 0x00000100u

// --- cooperative levels, enumeration ---
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_ALLOWREBOOT 0x00000002u
#define DDSCL_NOWINDOWCHANGES 0x00000004u
#define DDSCL_NORMAL 0x00000008u
// DirectDraw requires DDSCL_FULLSCREEN along with this.
#define DDSCL_EXCLUSIVE 0x00000010u
#define DDSCL_MULTITHREADED 0x00000400u
#define DDSCL_FPUPRESERVE 0x00001000u
#define DDENUM_ATTACHEDSECONDARYDEVICES 0x00000001u
#define DDENUM_DETACHEDSECONDARYDEVICES 0x00000002u
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

// --- palettes (8 bits per pixel) ---
#define DDPCAPS_8BIT 0x00000004u
// Without this flag DirectDraw keeps entries 0 and 255 for black and white.
#define DDPCAPS_ALLOW256 0x00000040u

// Red is the first byte, so on a little-endian machine an entry cannot be copied as a word into
// the 0xFFRRGGBB table of TQoPalette: full red would read as 0x000000FF, which is blue there.
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

class IDirectDrawPalette : public IUnknown {
 public:
  virtual HRESULT GetCaps(DWORD* caps) = 0;
  // Entries start to start + count - 1 must lie within the palette's 256.
  virtual HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* out) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries) = 0;
};
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

class IDirectDrawSurface7;

class IDirectDrawClipper : public IUnknown {
 public:
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
  virtual HRESULT GetHWnd(HWND* window) = 0;
};

// TQoSurface::From casts this interface down with no check, so the surfaces given to the device
// must be TQoSurface objects; another implementation would be undefined behaviour. The destructor
// is out of reach, so a surface is let go with Release.
class IDirectDrawSurface7 : public IUnknown {
 public:
  virtual HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) = 0;
  virtual HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) = 0;
  // The surface returned carries a reference that the caller must release.
  virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) = 0;
  virtual HRESULT Blt(RECT* dest, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags,
                      DDBLTFX* fx) = 0;
  // Has no destination size because it does not stretch: the source rectangle lands at x, y in its
  // own size.
  virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect,
                          DWORD flags) = 0;
  virtual HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) = 0;
  virtual HRESULT GetCaps(DDSCAPS2* caps) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** out) = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
  virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
  // Pair each successful call with ReleaseDC on the same surface.
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT GetFlipStatus(DWORD flags) = 0;
  virtual HRESULT GetPalette(IDirectDrawPalette** out) = 0;
  virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
  virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
  virtual HRESULT IsLost() = 0;
  // Brings back the memory of a lost surface but not its picture, which must be drawn or loaded
  // again.
  virtual HRESULT Restore() = 0;
  // The pointer and pitch returned in desc hold only until the matching Unlock.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
  // Gives a system-memory surface the caller's pixels (DDSD_LPSURFACE), already in its
  // format and pitch. Here the surface takes the block over (it must come from malloc) and
  // frees it when it goes, as a device may still hold the surface after its owner let go.
  virtual HRESULT SetSurfaceDesc(DDSURFACEDESC2* desc, DWORD flags) = 0;
};
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;

// Returning DDENUMRET_CANCEL (zero) ends the enumeration, so a callback that wants all modes must
// return DDENUMRET_OK.
typedef HRESULT (*LPDDENUMMODESCALLBACK2)(DDSURFACEDESC2* mode, void* context);

class IDirectDraw7 : public IUnknown {
 public:
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) = 0;
  // A system-memory surface may be made around the caller's pixels (DDSD_LPSURFACE and
  // DDSD_PITCH): here, as with SetSurfaceDesc, it takes the block over (from malloc) once
  // made; on failure the caller keeps it.
  virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out,
                                IUnknown* outer) = 0;
  // An 8-bit palette (DDPCAPS_8BIT) of 256 entries.
  virtual HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** out,
                                IUnknown* outer) = 0;
  virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                                   LPDDENUMMODESCALLBACK2 callback) = 0;
  virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) = 0;
  virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
  virtual HRESULT GetMonitorFrequency(DWORD* hertz) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  // Comes before SetDisplayMode and CreateSurface, which depend on the level chosen here.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refresh,
                                 DWORD flags) = 0;
  virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
  virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
  // After a loss, poll this until it returns DD_OK and only then call RestoreAllSurfaces;
  // restoring earlier fails.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT RestoreAllSurfaces() = 0;
  virtual HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* out, DWORD flags) = 0;
};
typedef IDirectDraw7* LPDIRECTDRAW7;

extern const GUID IID_IDirectDraw7;
extern const GUID IID_IDirectDrawSurface7;

// Creates DirectDraw for the adapter with that identifier (null: the default adapter).
HRESULT DirectDrawCreateEx(const GUID* adapter, void** out, REFIID iid, IUnknown* outer);

// The adapter pointer may be null, so check it before copying the GUID. Null can be passed on to
// DirectDrawCreateEx, where it selects the same default adapter.
typedef BOOL (*LPDDENUMCALLBACKEXA)(GUID* adapter, char* description, char* name,
                                    void* context, void* monitor);
// Enumerates the adapters of the profile; the default adapter is passed with no identifier.
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);
