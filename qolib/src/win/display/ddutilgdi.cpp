// CDisplay and CDisplaySurface helpers over palettes and GDI: bitmap files, images and
// text drawn on surfaces.
#include "win/display/ddutil.h"

#include <cstring>

#include "core/base/log.h"
#include "win/display/bmpfile.h"
#include "win/display/dctext.h"

namespace {

// Stretches the bitmap part onto the whole surface through the two device contexts.
HRESULT StretchOnto(IDirectDrawSurface7* surface, const DDSURFACEDESC2& desc, HBITMAP bitmap, int x, int y, int w,
                    int h) {
  // Selecting the bitmap into a memory device context lets StretchBlt read it as a source.
  HDC image = CreateCompatibleDC(nullptr);
  if (!image) return E_FAIL;
  SelectObject(image, bitmap);
  HDC dc = nullptr;
  HRESULT hr = surface->GetDC(&dc);
  if (SUCCEEDED(hr)) {
    if (!StretchBlt(dc, 0, 0, int(desc.dwWidth), int(desc.dwHeight), image, x, y, w, h, SRCCOPY)) hr = E_FAIL;
    // The surface stays locked while its device context is out, so it goes back even when the
    // stretch failed.
    surface->ReleaseDC(dc);
  }
  // This must come before the caller's DeleteObject, because GDI does not delete a bitmap that is
  // still selected into a device context.
  DeleteDC(image);
  return hr;
}

}  // namespace

// --- CDisplaySurface ---

HRESULT CDisplaySurface::DrawImage(HBITMAP bitmap, int x, int y, int w, int h) {
  if (!mSurface) return E_POINTER;
  if (!bitmap) return E_INVALIDARG;
  // Brings back the memory of a lost surface. The result is not tested, since a surface that stays
  // lost makes GetDC fail later.
  mSurface->Restore();
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  mSurface->GetSurfaceDesc(&desc);
  // FourCC surfaces hold no plain RGB pixels for GDI to draw on.
  if (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) return E_NOTIMPL;
  BITMAP info;
  // GetObjectA returns the number of bytes it wrote, so a handle of another kind is turned away
  // here.
  if (GetObjectA(bitmap, sizeof info, &info) != int(sizeof info)) return E_INVALIDARG;
  if (w == 0) w = info.bmWidth;
  if (h == 0) h = info.bmHeight;
  return StretchOnto(mSurface, desc, bitmap, x, y, w, h);
}

HRESULT CDisplaySurface::DrawImageFile(const char* name, int w, int h) {
  if (!mSurface) return E_POINTER;
  if (!name) return E_INVALIDARG;
  HBITMAP bitmap = LoadBitmapFile(TStr(name), w, h);
  if (!bitmap) return E_FAIL;
  // The wanted size was already used up in loading, so the zeros take the whole loaded bitmap.
  const HRESULT hr = DrawImage(bitmap, 0, 0, 0, 0);
  DeleteObject(bitmap);
  return hr;
}

HRESULT CDisplaySurface::DrawTextAt(HFONT font, const TStr& text, int x, int y, COLORREF background,
                                    COLORREF foreground) {
  if (!mSurface) return E_POINTER;
  if (text.IsEmpty()) return E_INVALIDARG;
  mSurface->Restore();
  HDC dc = nullptr;
  HRESULT hr = mSurface->GetDC(&dc);
  // No device context was obtained, so there is none to release.
  if (FAILED(hr)) return hr;
  if (!DrawDcText(dc, font, text, x, y, background, foreground)) hr = E_FAIL;
  mSurface->ReleaseDC(dc);
  return hr;
}

// --- CDisplay ---

HRESULT CDisplay::SetFrontPalette(IDirectDrawPalette* palette) {
  if (!mFront) return E_POINTER;
  return mFront->SetPalette(palette);
}

HRESULT CDisplay::LoadBitmapPalette(IDirectDrawPalette** out, const char* name) {
  if (!mDirectDraw) return E_POINTER;
  if (!out || !name) return E_INVALIDARG;
  *out = nullptr;
  PALETTEENTRY entries[256];
  // The index splits into three bits of red, three of green and two of blue: 37 is 001 001 01,
  // which gives 36, 36, 85. The file's table then overwrites from entry 0, so a 16-colour file
  // leaves the ramp in entries 16 to 255.
  for (int i = 0; i < 256; ++i)
    entries[i] = PALETTEENTRY{BYTE(((i >> 5) & 7) * 255 / 7), BYTE(((i >> 2) & 7) * 255 / 7), BYTE((i & 3) * 255 / 3), 0};
  TBmpFile bmp;
  TStr error;
  if (!ReadBmpFile(TStr(name), &bmp, &error)) {
    LogPrintf("LoadBitmapPalette: cannot read %s: %s", name, error.CStr());
    return E_FAIL;
  }
  // The file's table holds blue, green, red; the palette red, green, blue.
  for (size_t i = 0; i < bmp.colours.size(); ++i)
    entries[i] = PALETTEENTRY{bmp.colours[i].rgbRed, bmp.colours[i].rgbGreen, bmp.colours[i].rgbBlue, 0};
  return mDirectDraw->CreatePalette(DDPCAPS_8BIT, entries, out, nullptr);
}

HRESULT CDisplay::CreateSurfaceFromImageFile(CDisplaySurface** out, const char* name, DWORD width, DWORD height) {
  if (!mDirectDraw) return E_POINTER;
  if (!out || !name) return E_INVALIDARG;
  *out = nullptr;
  // Both sides must lie within 1 to kMaxBmpSide; otherwise both are dropped, so 64 x 0 loads at
  // the file's own size.
  const bool sized = width > 0 && height > 0 && width <= DWORD(kMaxBmpSide) && height <= DWORD(kMaxBmpSide);
  HBITMAP bitmap = LoadBitmapFile(TStr(name), sized ? i32(width) : 0, sized ? i32(height) : 0);
  if (!bitmap) return E_FAIL;
  BITMAP info;
  GetObjectA(bitmap, sizeof info, &info);
  HRESULT hr = CreateDisplaySurface(out, DWORD(info.bmWidth), DWORD(info.bmHeight), nullptr, nullptr);
  if (SUCCEEDED(hr)) {
    // The surface was made with the bitmap's size, so the stretch is a one-to-one copy.
    hr = (*out)->DrawImage(bitmap, 0, 0, 0, 0);
    // A surface without its image is not handed out: the caller gets null together with the error.
    if (FAILED(hr)) {
      delete *out;
      *out = nullptr;
    }
  }
  DeleteObject(bitmap);
  return hr;
}

HRESULT CDisplay::CreateTextSurface(CDisplaySurface** out, HFONT font, const TStr& text, COLORREF background,
                                    COLORREF foreground) {
  if (!mDirectDraw) return E_POINTER;
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (text.IsEmpty()) return E_INVALIDARG;
  // The surface takes exactly the measured cell, which is why the text is then drawn at (0, 0).
  const SIZE cell = MeasureDcText(font, text);
  HRESULT hr = CreateDisplaySurface(out, DWORD(cell.cx), DWORD(cell.cy), nullptr, nullptr);
  if (SUCCEEDED(hr)) {
    hr = (*out)->DrawTextAt(font, text, 0, 0, background, foreground);
    if (FAILED(hr)) {
      delete *out;
      *out = nullptr;
    }
  }
  return hr;
}
