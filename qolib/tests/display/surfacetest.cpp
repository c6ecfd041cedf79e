// The DirectDraw stand-in: pixel formats, locks, blits, flips, device contexts, lost
// surfaces, video memory, display modes and fault injection.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ddfixture.h"
#include "platform/ddraw/headless/headlesssink.h"

namespace {

struct TDirectDraw {
  IDirectDraw7* dd = nullptr;
  // The reset runs before the device is created, so a profile or an injected fault set beforehand
  // does not survive it. A test that needs its own profile has to set it after this constructor.
  TDirectDraw() {
    QoResetStandIn();
    EXPECT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
  }
  // Releases whatever dd holds at that moment, which lets a test swap in another device as long as
  // it releases the first one itself.
  ~TDirectDraw() {
    if (dd) dd->Release();
  }
  // Returns a surface reference that the caller must release. Without a result pointer, any
  // failure fails the test; with one, the HRESULT is handed over unjudged, which is how the tests
  // of refused sizes, formats and memory use it.
  IDirectDrawSurface7* Make(int w, int h, TQoPixelKind kind, DWORD caps = DDSCAPS_OFFSCREENPLAIN, HRESULT* result = nullptr) {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = DWORD(w);
    d.dwHeight = DWORD(h);
    d.ddpfPixelFormat = QoMakePixelFormat(kind);
    d.ddsCaps.dwCaps = caps;
    IDirectDrawSurface7* s = nullptr;
    HRESULT hr = dd->CreateSurface(&d, &s, nullptr);
    if (result) *result = hr;
    else EXPECT_EQ(hr, DD_OK);
    return s;
  }
};

// Reads one pixel as ARGB. It takes a lock of its own, so the surface must not be locked, lost or
// have a DC out when this is called.
uint32_t ReadPixel(IDirectDrawSurface7* s, int x, int y) {
  DDSURFACEDESC2 d;
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  TQoPixelLayout layout(d.ddpfPixelFormat);
  // Rows are stepped by the pitch, not by width times pixel size, because rows can be padded: with
  // a pitch of 24 and 4-byte pixels, (4, 1) lies at byte 24 + 16 = 40. Unpack gives alpha 0xFF for
  // formats that store none, so expected values start with FF even where the stored top byte is
  // zero.
  uint32_t v = layout.Unpack(layout.Read(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * int(layout.Bytes())));
  s->Unlock(nullptr);
  return v;
}

}  // namespace

TEST(PixelFormat, EachFormatPacksAndUnpacksItsChannels) {
  // Packing argb must give pixel, and unpacking pixel must give back. The last differs from argb
  // wherever the format drops bits or has no alpha.
  struct TCase {
    TQoPixelKind kind;
    uint32_t argb, pixel, back;
  };
  // Worked through for 5-6-5: 0x08, 0x04 and 0x0C shift down by 3, 2 and 3 to 1, 1 and 1, giving
  // 0x0800 + 0x0020 + 0x0001 = 0x0821. On the way back 0x80 in red is 10000 in binary and widens
  // to 10000100 = 0x84, while in six-bit green it widens to 0x82. One-bit alpha follows the top
  // bit, so 0x80 sets it and 0x7F does not.
  const TCase cases[] = {
      {TQoPixelKind::kX8R8G8B8, 0x80123456u, 0x00123456u, 0xFF123456u},
      {TQoPixelKind::kA8R8G8B8, 0x80123456u, 0x80123456u, 0x80123456u},
      {TQoPixelKind::kR8G8B8, 0x80123456u, 0x123456u, 0xFF123456u},
      {TQoPixelKind::kR5G6B5, 0xFFFFFFFFu, 0xFFFFu, 0xFFFFFFFFu},
      {TQoPixelKind::kR5G6B5, 0xFF08040Cu, 0x0821u, 0xFF080408u},  // lowest step of each channel
      {TQoPixelKind::kR5G6B5, 0xFF8080FFu, 0x841Fu, 0xFF8482FFu},  // widened by repeating the top bits
      {TQoPixelKind::kX1R5G5B5, 0x00FF0000u, 0x7C00u, 0xFFFF0000u},
      {TQoPixelKind::kA1R5G5B5, 0x80FF0000u, 0xFC00u, 0xFFFF0000u},
      {TQoPixelKind::kA1R5G5B5, 0x7F00FF00u, 0x03E0u, 0x0000FF00u},
      {TQoPixelKind::kA4R4G4B4, 0x12345678u, 0x1357u, 0x11335577u},
      {TQoPixelKind::kA4R4G4B4, 0xFFFFFFFFu, 0xFFFFu, 0xFFFFFFFFu},
  };
  for (const TCase& c : cases) {
    TQoPixelLayout layout(QoMakePixelFormat(c.kind));
    ASSERT_TRUE(layout.IsValid()) << int(c.kind);
    EXPECT_EQ(layout.Pack(c.argb), c.pixel) << "kind " << int(c.kind) << " argb " << std::hex << c.argb;
    EXPECT_EQ(layout.Unpack(c.pixel), c.back) << "kind " << int(c.kind) << " pixel " << std::hex << c.pixel;
    // The mapping must also run backwards: the masks alone have to identify the kind.
    EXPECT_EQ(QoPixelKindOf(QoMakePixelFormat(c.kind)), c.kind);
  }
}

TEST(PixelFormat, RowConversionsStayInsideTheRow) {
  // Rows converted into a buffer exactly as long as the row: the sanitizers catch any
  // byte written or read past its end.
  for (TQoPixelKind kind : {TQoPixelKind::kR5G6B5, TQoPixelKind::kA4R4G4B4, TQoPixelKind::kR8G8B8, TQoPixelKind::kX8R8G8B8}) {
    TQoPixelLayout layout(QoMakePixelFormat(kind));
    // Odd lengths end off a four-byte boundary in the narrower formats: 24-bit rows are 3, 9 and
    // 21 bytes long, 16-bit rows 2, 6 and 14. A conversion that wrote whole words to the end would
    // run over.
    for (int n : {1, 3, 7}) {
      std::vector<uint32_t> argb(static_cast<size_t>(n), 0xFF336699u), back(static_cast<size_t>(n));
      std::unique_ptr<uint8_t[]> row(new uint8_t[size_t(n) * layout.Bytes()]);
      layout.PackRow(argb.data(), row.get(), n);
      layout.UnpackRow(row.get(), back.data(), n);
      // The row is compared with the single-pixel path and not with the source colour, since
      // narrow formats lose bits: 0xFF336699 comes back from 5-6-5 as 0xFF31659C.
      for (int i = 0; i < n; ++i) EXPECT_EQ(back[size_t(i)], layout.Unpack(layout.Pack(0xFF336699u))) << int(kind);
    }
  }
}

TEST(PixelFormat, MalformedFormatsAreRefused) {
  DDPIXELFORMAT f = QoMakePixelFormat(TQoPixelKind::kR5G6B5);
  // The mask covers bits 11 to 16, and a 16-bit pixel ends at bit 15.
  f.dwRBitMask = 0x1F800;  // outside 16 bits
  EXPECT_FALSE(TQoPixelLayout(f).IsValid());
  f = QoMakePixelFormat(TQoPixelKind::kX8R8G8B8);
  // Bits 4 to 7 and 12 to 15 are set with a gap between them, so no single shift and width can
  // describe the channel.
  f.dwGBitMask = 0xF0F0;  // not one run
  EXPECT_FALSE(TQoPixelLayout(f).IsValid());
  f.dwRGBBitCount = 12;
  EXPECT_FALSE(TQoPixelLayout(f).IsValid());
}

TEST(Surface, LockGivesPitchAndRefusesRectanglesOutsideTheSurface) {
  TDirectDraw t;
  IDirectDrawSurface7* s = t.Make(5, 3, TQoPixelKind::kR5G6B5);
  DDSURFACEDESC2 d;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // Five pixels of two bytes need at least 10 bytes; the pitch may be larger because of padding.
  EXPECT_GE(d.lPitch, 10);
  EXPECT_EQ(d.dwWidth, 5u);
  s->Unlock(nullptr);
  // Right and bottom are exclusive. In turn these run past the right edge, start left of the
  // surface, run past the bottom, and are empty because left equals right.
  RECT bad[] = {{0, 0, 6, 3}, {-1, 0, 2, 2}, {0, 2, 5, 4}, {3, 1, 3, 2}};
  for (RECT& r : bad) EXPECT_EQ(s->Lock(&r, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  RECT inner{2, 1, 4, 3};
  ASSERT_EQ(s->Lock(&inner, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  // One Unlock ends the one successful lock. The second finds nothing to undo, so the refused
  // locks above left none behind.
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  s->Release();
}

TEST(Surface, BltFillsCopiesConvertsAndStretches) {
  TDirectDraw t;
  IDirectDrawSurface7* a = t.Make(4, 4, TQoPixelKind::kX8R8G8B8);
  IDirectDrawSurface7* b = t.Make(8, 8, TQoPixelKind::kR5G6B5);
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  // The fill colour is a raw pixel in the destination's format, here X8R8G8B8, and not an ARGB
  // value to be converted.
  fx.dwFillColor = 0x00FF0000u;
  RECT left{0, 0, 2, 4};
  ASSERT_EQ(a->Blt(&left, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  fx.dwFillColor = 0x000000FFu;
  RECT right{2, 0, 4, 4};
  ASSERT_EQ(a->Blt(&right, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  // Stretched twice over, converted to 16 bits.
  ASSERT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // Each source column covers two destination columns, so columns 0 to 3 are red and 4 to 7 blue.
  // Checking 3 and 4 pins the seam. Pure red and blue survive 5-6-5 exactly, so no rounding enters
  // the comparison.
  EXPECT_EQ(ReadPixel(b, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(ReadPixel(b, 3, 7), 0xFFFF0000u);
  EXPECT_EQ(ReadPixel(b, 4, 0), 0xFF0000FFu);
  EXPECT_EQ(ReadPixel(b, 7, 7), 0xFF0000FFu);
  // BltFast never writes outside the destination.
  RECT whole{0, 0, 4, 4};
  // BltFast takes a position and does not clip or scale: 5 + 4 = 9 passes the edge at 8, while 4 +
  // 4 = 8 just fits.
  EXPECT_EQ(b->BltFast(5, 5, a, &whole, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
  EXPECT_EQ(b->BltFast(4, 4, a, &whole, DDBLTFAST_WAIT), DD_OK);
  // The source rectangle is one column wider than the 4-pixel source, and Blt refuses it too.
  RECT outside{0, 0, 5, 4};
  EXPECT_EQ(b->Blt(nullptr, a, &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  a->Release();
  b->Release();
}

TEST(Surface, SourceColourKeySkipsKeyedPixels) {
  TDirectDraw t;
  IDirectDrawSurface7* src = t.Make(2, 1, TQoPixelKind::kX8R8G8B8);
  IDirectDrawSurface7* dst = t.Make(2, 1, TQoPixelKind::kX8R8G8B8);
  TDeviceFixture::Write(src, {0xFFFF00FFu, 0xFF00FF00u});
  TDeviceFixture::Write(dst, {0xFF111111u, 0xFF222222u});
  // Low and high ends are equal, so exactly one colour is keyed. It is given as a stored pixel:
  // 0xFFFF00FF packs to 0x00FF00FF in this format, because the top byte is not kept.
  DDCOLORKEY key{0x00FF00FFu, 0x00FF00FFu};
  ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  // The key belongs to the source surface, but it takes effect here through the SRCCOLORKEY flag
  // of the call.
  ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(ReadPixel(dst, 0, 0), 0xFF111111u);
  EXPECT_EQ(ReadPixel(dst, 1, 0), 0xFF00FF00u);
  src->Release();
  dst->Release();
}

TEST(Surface, DeviceContextsCopyBetweenSurfaces) {
  TDirectDraw t;
  IDirectDrawSurface7* src = t.Make(4, 4, TQoPixelKind::kA8R8G8B8);
  IDirectDrawSurface7* dst = t.Make(4, 4, TQoPixelKind::kR5G6B5);
  TDeviceFixture::Write(src, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  HDC from = nullptr, to = nullptr;
  ASSERT_EQ(src->GetDC(&from), DD_OK);
  ASSERT_EQ(dst->GetDC(&to), DD_OK);
  DDSURFACEDESC2 d;
  EXPECT_EQ(dst->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY) << "a DC is out";
  // Of the 8 by 8 request at (2, 2) only the 2 by 2 corner fits in the destination, so pixels (2,
  // 2) to (3, 3) are written and the call still succeeds.
  EXPECT_TRUE(BitBlt(to, 2, 2, 8, 8, from, 0, 0, SRCCOPY)) << "clipped to both surfaces";
  // Both contexts go back before the pixels are read, since ReadPixel locks the surface and a DC
  // that is out makes Lock fail.
  EXPECT_EQ(dst->ReleaseDC(to), DD_OK);
  EXPECT_EQ(src->ReleaseDC(from), DD_OK);
  EXPECT_EQ(ReadPixel(dst, 3, 3), 0xFFFFFFFFu);
  // Outside the copied corner the new surface still reads as black.
  EXPECT_EQ(ReadPixel(dst, 1, 1), 0xFF000000u);
  src->Release();
  dst->Release();
}

TEST(Surface, IndexedSurfacesConvertThroughTheirPalettes) {
  TDirectDraw t;
  DDPIXELFORMAT indexed{};
  indexed.dwSize = sizeof indexed;
  indexed.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  indexed.dwRGBBitCount = 8;
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = 4;
  d.dwHeight = 1;
  d.ddpfPixelFormat = indexed;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  IDirectDrawSurface7* pal8 = nullptr;
  ASSERT_EQ(t.dd->CreateSurface(&d, &pal8, nullptr), DD_OK);
  IDirectDrawSurface7* rgb = t.Make(4, 1, TQoPixelKind::kX8R8G8B8);

  // Entry 0 stays black, and so do entries 3 to 255, which matters for the nearest-colour search
  // further down.
  PALETTEENTRY entries[256] = {};
  entries[1] = PALETTEENTRY{0xFF, 0, 0, 0};
  entries[2] = PALETTEENTRY{0, 0x80, 0xFF, 0};
  IDirectDrawPalette* palette = nullptr;
  EXPECT_EQ(t.dd->CreatePalette(DDPCAPS_8BIT, nullptr, &palette, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(t.dd->CreatePalette(0, entries, &palette, nullptr), DDERR_UNSUPPORTED) << "8-bit palettes only";
  ASSERT_EQ(t.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
  // A palette is accepted only by the indexed surface; the RGB one refuses it by its pixel format.
  EXPECT_EQ(rgb->SetPalette(palette), DDERR_INVALIDPIXELFORMAT);
  ASSERT_EQ(pal8->SetPalette(palette), DD_OK);
  palette->Release();  // the surface holds it
  // Entries 250 to 256 are asked for, and the last index is 255. The pointer is still usable after
  // the Release above because the surface keeps its own reference.
  EXPECT_EQ(palette->GetEntries(0, 250, 7, entries), DDERR_INVALIDPARAMS) << "past entry 255";

  // Lock refills the description d, which served to create the surface, so from here on lpSurface
  // points at the index bytes.
  ASSERT_EQ(pal8->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  const uint8_t indices[4] = {0, 1, 2, 1};
  std::memcpy(d.lpSurface, indices, 4);
  pal8->Unlock(nullptr);
  ASSERT_EQ(rgb->Blt(nullptr, pal8, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(ReadPixel(rgb, 1, 0), 0xFFFF0000u);
  EXPECT_EQ(ReadPixel(rgb, 2, 0), 0xFF0080FFu);

  // Back into indices: the nearest palette colour.
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // Against entry 2 (0x0080FF) the differences are 0, 16 and 15, a squared distance of 481;
  // against black they are 0, 112 and 240, or 70144. Index 2 is therefore expected.
  fx.dwFillColor = 0x0070F0;
  ASSERT_EQ(rgb->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  ASSERT_EQ(pal8->Blt(nullptr, rgb, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  ASSERT_EQ(pal8->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface)[3], 2);
  pal8->Unlock(nullptr);
  pal8->Release();
  rgb->Release();
}

TEST(Surface, LostSurfacesRefuseWorkUntilRestored) {
  TDirectDraw t;
  IDirectDrawSurface7* s = t.Make(2, 2, TQoPixelKind::kX8R8G8B8);
  TDeviceFixture::Write(s, {1, 2, 3, 4});
  // Loss strikes surfaces that already exist; they stay allocated but refuse Lock and GetDC until
  // the device restores them.
  QoDDrawLoseAllSurfaces();
  DDSURFACEDESC2 d;
  HDC dc;
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACELOST);
  EXPECT_EQ(t.dd->RestoreAllSurfaces(), DD_OK);
  EXPECT_EQ(s->IsLost(), DD_OK);
  // The last value written was 4, which would read as 0xFF000004. Black shows that restoring
  // brings back the memory and not the picture, so callers must draw again.
  EXPECT_EQ(ReadPixel(s, 1, 1), 0xFF000000u) << "the content is gone";
  s->Release();
}

TEST(Surface, VideoMemoryRunsOutOnlyForSurfacesThatNeedIt) {
  QoResetStandIn();
  TQoDisplayProfile profile = QoDefaultDisplayProfile();
  // One 64 by 64 surface of 32-bit pixels takes 16384 bytes, so the first fits with 100 bytes to
  // spare and a second cannot.
  profile.adapters[0].videoMemory = 64 * 64 * 4 + 100;
  QoDDrawSetProfile(profile);
  IDirectDraw7* dd = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
  TDirectDraw t;  // resets the profile: build surfaces on dd instead
  // The fixture's own device is dropped and replaced by dd, which the fixture's destructor then
  // releases. Releasing dd here as well would be one release too many.
  t.dd->Release();
  t.dd = dd;
  QoDDrawSetProfile(profile);
  HRESULT hr;
  IDirectDrawSurface7* first = t.Make(64, 64, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
  IDirectDrawSurface7* second = t.Make(64, 64, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, &hr);
  EXPECT_EQ(hr, DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(second, nullptr);
  // No memory kind is requested, so a full video memory is no error; the caps read back afterwards
  // tell where the surface went.
  IDirectDrawSurface7* anywhere = t.Make(64, 64, TQoPixelKind::kX8R8G8B8);
  DDSCAPS2 caps;
  anywhere->GetCaps(&caps);
  EXPECT_TRUE(caps.dwCaps & DDSCAPS_SYSTEMMEMORY) << "placed in system memory instead";
  DWORD total = 0, free = 0;
  dd->GetAvailableVidMem(nullptr, &total, &free);
  // Still the 100 bytes left by the first surface: neither the refused surface nor the one in
  // system memory is charged.
  EXPECT_EQ(free, 100u);
  first->Release();
  dd->GetAvailableVidMem(nullptr, &total, &free);
  EXPECT_EQ(free, total);
  anywhere->Release();
}

TEST(Surface, UntrustedSizesAndFormatsAreRefusedBeforeAllocating) {
  TDirectDraw t;
  HRESULT hr;
  EXPECT_EQ(t.Make(0, 4, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN, &hr), nullptr);
  EXPECT_EQ(hr, DDERR_INVALIDPARAMS);
  // At four bytes a pixel this would be 40,000,000,000 bytes, more than a 32-bit size can hold, so
  // the dimensions must be rejected before a size is used.
  EXPECT_EQ(t.Make(100000, 100000, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN, &hr), nullptr);
  EXPECT_EQ(hr, DDERR_INVALIDPARAMS);
  EXPECT_EQ(t.Make(4, 4, TQoPixelKind::kZ16, DDSCAPS_OFFSCREENPLAIN, &hr), nullptr);
  EXPECT_EQ(hr, DDERR_INVALIDPIXELFORMAT);
  EXPECT_EQ(QoDDrawLiveSurfaces(), 0);
}

TEST(DirectDraw, DisplayModesComeFromTheAdapterProfile) {
  TDirectDraw t;
  // The window handles in these tests are made-up values that serve only to tell owners apart.
  ASSERT_EQ(t.dd->SetCooperativeLevel(reinterpret_cast<HWND>(1), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(t.dd->SetDisplayMode(800, 600, 24, 0, 0), DDERR_UNSUPPORTEDMODE);
  ASSERT_EQ(t.dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
  DDSURFACEDESC2 d;
  ASSERT_EQ(t.dd->GetDisplayMode(&d), DD_OK);
  EXPECT_EQ(d.dwWidth, 800u);
  EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
  int count = 0;
  // The lambda captures nothing, so it converts to the plain callback pointer, and the counter
  // travels through the context argument. Returning DDENUMRET_OK keeps the enumeration going.
  t.dd->EnumDisplayModes(0, nullptr, &count, [](DDSURFACEDESC2*, void* c) -> HRESULT {
    ++*static_cast<int*>(c);
    return DDENUMRET_OK;
  });
  EXPECT_EQ(size_t(count), QoDefaultAdapter().modes.size());
  // A second program cannot take the display while this one holds it.
  IDirectDraw7* other = nullptr;
  DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&other), IID_IDirectDraw7, nullptr);
  EXPECT_EQ(other->SetCooperativeLevel(reinterpret_cast<HWND>(2), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
            DDERR_EXCLUSIVEMODEALREADYSET);
  other->Release();
  // Restoring the mode must bring back the profile's desktop width, not the 800 set above.
  t.dd->RestoreDisplayMode();
  t.dd->GetDisplayMode(&d);
  EXPECT_EQ(d.dwWidth, QoDDrawProfile().desktopWidth);
}

TEST(DirectDraw, FlippingChainPresentsTheBackBuffer) {
  TDirectDraw t;
  HWND window = reinterpret_cast<HWND>(7);
  ASSERT_EQ(t.dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  ASSERT_EQ(t.dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  // No size or format is given: the chain takes both from the display mode, so SetDisplayMode has
  // to come first.
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  d.dwBackBufferCount = 1;
  IDirectDrawSurface7* front = nullptr;
  ASSERT_EQ(t.dd->CreateSurface(&d, &front, nullptr), DD_OK);
  // The back buffer is found by its caps among the surfaces attached to the front one. The lookup
  // hands out a reference, which is released separately at the end.
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  IDirectDrawSurface7* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x00ABCDEFu;
  back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
  // With no counts given the fault hits one call: the first Flip reports it and the second goes
  // through.
  QoDDrawFail(TQoDDrawCall::kFlip, DDERR_WASSTILLDRAWING);
  EXPECT_EQ(front->Flip(nullptr, 0), DDERR_WASSTILLDRAWING);
  ASSERT_EQ(front->Flip(nullptr, 0), DD_OK);
  EXPECT_EQ(QoHeadlessSink()->Width(), 640u);
  // The colour was filled into the back buffer only, so finding it on the sink shows that the flip
  // presented that buffer.
  EXPECT_EQ(QoHeadlessSink()->Pixel(320, 240), 0xFFABCDEFu);
  back->Release();
  front->Release();
}

TEST(DirectDraw, WindowedPrimaryPresentsInsideTheClippedWindow) {
  TDirectDraw t;
  HWND window = reinterpret_cast<HWND>(9);
  // A window of 4 by 4 pixels, covering x 100 to 103 and y 50 to 53, as right and bottom are
  // exclusive.
  QoHeadlessSink()->SetWindowRect(window, RECT{100, 50, 104, 54});
  ASSERT_EQ(t.dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface7* primary = nullptr;
  ASSERT_EQ(t.dd->CreateSurface(&d, &primary, nullptr), DD_OK);
  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(t.dd->CreateClipper(0, &clipper, nullptr), DD_OK);
  clipper->SetHWnd(0, window);
  // The primary surface keeps a reference to the clipper, which is why the test can release its
  // own straight away.
  primary->SetClipper(clipper);
  clipper->Release();
  IDirectDrawSurface7* back = t.Make(8, 8, TQoPixelKind::kX8R8G8B8);
  TDeviceFixture::Write(back, std::vector<uint32_t>(64, 0xFF00FF00u));
  // The rectangle is 8 by 8 like the back buffer, so nothing is stretched, and it reaches 2 pixels
  // past the window on each side. Pixels at x 100 and 103 must be green, those at 99 and 104
  // untouched.
  RECT dest{98, 48, 106, 56};  // larger than the window: clipped to it
  ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(QoHeadlessSink()->Pixel(100, 50), 0xFF00FF00u);
  EXPECT_EQ(QoHeadlessSink()->Pixel(103, 53), 0xFF00FF00u);
  EXPECT_EQ(QoHeadlessSink()->Pixel(99, 50), 0xFF000000u);
  EXPECT_EQ(QoHeadlessSink()->Pixel(104, 53), 0xFF000000u);
  back->Release();
  primary->Release();
}

TEST(DirectDraw, InjectedFaultsReachTheCallerAndThenStop) {
  TDirectDraw t;
  IDirectDrawSurface7* s = t.Make(2, 2, TQoPixelKind::kX8R8G8B8);
  DDSURFACEDESC2 d;
  // The last two arguments are how many calls fail and how many pass first: one Lock succeeds, two
  // fail, and the fourth succeeds again.
  QoDDrawFail(TQoDDrawCall::kLock, DDERR_SURFACEBUSY, 2, 1);
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  s->Unlock(nullptr);
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  s->Unlock(nullptr);
  // Failed calls count as well, so the two successes and two faults make four.
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kLock), 4);
  s->Release();
  QoDDrawFail(TQoDDrawCall::kCreate, DDERR_GENERIC);
  IDirectDraw7* dd = nullptr;
  EXPECT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DDERR_GENERIC);
  // A failed creation must leave the out pointer null, so that a caller testing it does not use a
  // device that was never made.
  EXPECT_EQ(dd, nullptr);
}

// A system-memory surface takes a block already in its format as its pixels (and frees it
// when it goes); any other surface, size, pitch or format, or a locked surface, refuses.
// A plain system-memory surface can be made around the caller's block (client memory):
// the block is its pixels, and it allocates nothing of its own; a description that
// cannot take one is refused, and the caller keeps the block.
TEST(Surface, CreateSurfaceAroundTheCallersPixelsAllocatesNone) {
  TDirectDraw t;
  constexpr LONG kPitch = 24;  // wider than 5 pixels' 20 bytes
  // The block comes from the C heap because a successful CreateSurface hands it to the surface,
  // which frees it. The refused attempts below must leave it alone, as the same block is used
  // again for each of them and for the final creation.
  auto* block = static_cast<uint8_t*>(std::calloc(size_t(kPitch) * 3, 1));
  // Writes pixel (4, 1), at byte 24 + 16 = 40. Reading it back later only works if the surface
  // honours the padded pitch.
  reinterpret_cast<uint32_t*>(block + kPitch)[4] = 0x00123456u;
  DDSURFACEDESC2 around;
  std::memset(&around, 0, sizeof around);
  around.dwSize = sizeof around;
  around.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH | DDSD_LPSURFACE;
  around.dwWidth = 5;
  around.dwHeight = 3;
  around.lPitch = kPitch;
  around.lpSurface = block;
  around.ddpfPixelFormat = QoMakePixelFormat(TQoPixelKind::kX8R8G8B8);
  around.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  // Each row spoils one thing in an otherwise valid description. dropFlags are cleared and caps
  // are added, except that all bits set means that the caps are replaced by plain offscreen,
  // without system memory. A pitch of 16 is below the 20-byte row; 22 covers the row but is no
  // multiple of 4.
  const struct {
    const char* what;
    DWORD dropFlags;
    DWORD caps;
    LONG pitch;
    bool noBlock;
  } kRefused[] = {{"no pitch", DDSD_PITCH, 0, kPitch, false},
                  {"pitch under a row", 0, 0, 16, false},
                  {"pitch off 4-byte bounds", 0, 0, 22, false},
                  {"no block", 0, 0, kPitch, true},
                  {"video memory", 0, DDSCAPS_VIDEOMEMORY, kPitch, false},
                  {"not asked for system memory", 0, ~DWORD(0), kPitch, false},
                  {"a render target", 0, DDSCAPS_3DDEVICE, kPitch, false},
                  {"mipmapped", 0, DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, kPitch, false}};
  for (const auto& c : kRefused) {
    DDSURFACEDESC2 wrong = around;
    wrong.dwFlags &= ~c.dropFlags;
    if (c.caps == ~DWORD(0)) wrong.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    else wrong.ddsCaps.dwCaps |= c.caps;
    wrong.lPitch = c.pitch;
    if (c.noBlock) wrong.lpSurface = nullptr;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(t.dd->CreateSurface(&wrong, &s, nullptr), DDERR_INVALIDPARAMS) << c.what;
    EXPECT_EQ(s, nullptr) << c.what;
  }
  // Taken after the refusals and just before the creation, so the comparison measures that one
  // call.
  const uint64_t allocated = QoSurfacePixelBytesOnThisThread();
  IDirectDrawSurface7* s = nullptr;
  ASSERT_EQ(t.dd->CreateSurface(&around, &s, nullptr), DD_OK);
  EXPECT_EQ(QoSurfacePixelBytesOnThisThread(), allocated) << "nothing allocated for its pixels";
  DDSURFACEDESC2 d;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(d.lpSurface, block) << "the block itself, nothing copied";
  EXPECT_EQ(d.lPitch, kPitch);
  s->Unlock(nullptr);
  EXPECT_EQ(ReadPixel(s, 4, 1), 0xFF123456u);
  s->Release();  // frees the block (the sanitizers watch it)

  IDirectDrawSurface7* own = t.Make(5, 3, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  // Here the surface allocates its own pixels: the 20-byte rows are padded to 24, and three of
  // them make 72 bytes.
  EXPECT_EQ(QoSurfacePixelBytesOnThisThread() - allocated, uint64_t(kPitch) * 3) << "a surface of its own counts";
  own->Release();
}

TEST(Surface, SetSurfaceDescGivesASystemMemorySurfaceTheCallersPixels) {
  TDirectDraw t;
  IDirectDrawSurface7* s = t.Make(5, 3, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  DDSURFACEDESC2 d;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // The pitch is taken from the surface because SetSurfaceDesc accepts only the pitch the surface
  // already has; a fixed number would tie the test to the padding rule.
  const LONG pitch = d.lPitch;
  s->Unlock(nullptr);
  auto* block = static_cast<uint8_t*>(std::calloc(size_t(pitch) * 3, 1));
  reinterpret_cast<uint32_t*>(block + pitch)[2] = 0x00ABCDEFu;
  DDSURFACEDESC2 set = d;
  // Only the pointer, pitch and format are flagged as being set; the size stays that of the
  // surface.
  set.dwFlags = DDSD_LPSURFACE | DDSD_PITCH | DDSD_PIXELFORMAT;
  set.lpSurface = block;
  const struct {
    const char* what;
    LONG pitch;
    TQoPixelKind kind;
  } kRefused[] = {{"another pitch", pitch + 8, TQoPixelKind::kX8R8G8B8},
                  {"another format", pitch, TQoPixelKind::kR5G6B5}};
  for (const auto& c : kRefused) {
    DDSURFACEDESC2 wrong = set;
    wrong.lPitch = c.pitch;
    wrong.ddpfPixelFormat = QoMakePixelFormat(c.kind);
    EXPECT_EQ(s->SetSurfaceDesc(&wrong, 0), DDERR_INVALIDPARAMS) << c.what;
  }
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // A lock has handed out a pointer to the current pixels, so they cannot be swapped until Unlock.
  // The refusal leaves the block with the caller, and the same description succeeds afterwards.
  EXPECT_EQ(s->SetSurfaceDesc(&set, 0), DDERR_SURFACEBUSY) << "locked";
  s->Unlock(nullptr);
  // From here on the surface owns the block, and the test must not free it.
  ASSERT_EQ(s->SetSurfaceDesc(&set, 0), DD_OK);
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(d.lpSurface, block) << "the block itself, nothing copied";
  s->Unlock(nullptr);
  EXPECT_EQ(ReadPixel(s, 2, 1), 0xFFABCDEFu);
  s->Release();  // frees the block (the sanitizers watch it)

  IDirectDrawSurface7* video = t.Make(5, 3, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
  ASSERT_NE(video, nullptr);
  // A fresh block is needed, since the first went away with its surface. This one is refused, so
  // it stays with the test, which frees it itself.
  auto* other = static_cast<uint8_t*>(std::calloc(size_t(pitch) * 3, 1));
  set.lpSurface = other;
  EXPECT_EQ(video->SetSurfaceDesc(&set, 0), DDERR_INVALIDCAPS) << "video memory";
  std::free(other);
  video->Release();
}
