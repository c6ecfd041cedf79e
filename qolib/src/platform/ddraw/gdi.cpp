// GDI stand-in: device contexts of surfaces and of memory, DIB sections, logical fonts,
// and the copies between contexts. Every handle is checked against the live ones.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "platform/ddraw/ddinternal.h"

namespace {

// Two separate limits: a 32-bit bitmap 16384 wide has rows of 65536 bytes, so the byte limit stops
// it at 4096 rows, well before the side limit does.
constexpr LONG kMaxDibSide = 16384;
constexpr size_t kMaxDibBytes = size_t(256) << 20;

enum class TGdiKind { kBitmap, kFont };

struct TGdiObject {
  explicit TGdiObject(TGdiKind k) : kind(k) {}
  // Virtual because DeleteObject deletes bitmaps and fonts alike through the base pointer.
  virtual ~TGdiObject() = default;
  TGdiKind kind;
};

struct TDib final : TGdiObject {
  TDib() : TGdiObject(TGdiKind::kBitmap) {}
  LONG width = 0, height = 0;
  bool topDown = false;
  WORD bits = 0;
  size_t stride = 0;
  uint32_t colours[256] = {};  // 0xFFRRGGBB
  uint32_t colourCount = 0;
  std::unique_ptr<uint8_t[]> pixels;
  int selections = 0;  // memory contexts holding it

  // Maps a row counted from the top to its place in memory. Bottom-up bitmaps store the last row
  // first: with a height of 4, row 0 lies at stored row 3.
  uint8_t* Row(LONG y) const { return pixels.get() + size_t(topDown ? y : height - 1 - y) * stride; }
  // An index beyond the colour table reads as opaque black, since a table may be shorter than the
  // depth allows.
  uint32_t Colour(uint32_t index) const { return index < colourCount ? colours[index] : 0xFF000000u; }
  uint32_t Nearest(uint32_t argb) const { return QoNearestColour(colours, colourCount, argb); }
  // Direct colours: 5-5-5 at 16 bits, blue, green, red (and a spare byte) above.
  static const TQoPixelLayout& Direct(WORD bits) {
    static const TQoPixelLayout k16(QoMakePixelFormat(TQoPixelKind::kX1R5G5B5));
    static const TQoPixelLayout k24(QoMakePixelFormat(TQoPixelKind::kR8G8B8));
    static const TQoPixelLayout k32(QoMakePixelFormat(TQoPixelKind::kX8R8G8B8));
    return bits == 16 ? k16 : bits == 24 ? k24 : k32;
  }
  uint32_t Get(LONG x, LONG y) const {
    const uint8_t* row = Row(y);
    switch (bits) {
      // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
      case 1: return Colour((row[x >> 3] >> (7 - (x & 7))) & 1u);
      // Two pixels share a byte, the even x in the high half and the odd x in the low half.
      case 4: return Colour((x & 1) ? row[x >> 1] & 0x0Fu : uint32_t(row[x >> 1] >> 4));
      case 8: return Colour(row[x]);
    }
    const TQoPixelLayout& direct = Direct(bits);
    return direct.Unpack(direct.Read(row + size_t(x) * direct.Bytes()));
  }
  void Put(LONG x, LONG y, uint32_t argb) {
    uint8_t* row = Row(y);
    switch (bits) {
      case 1: {
        // Pixels below 8 bits share a byte, so the byte is read, one part replaced and the rest
        // kept. For x = 10 the mask is 0x20, the same bit that Get reads.
        const uint8_t bit = uint8_t(0x80u >> (x & 7));
        row[x >> 3] = uint8_t(Nearest(argb) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        return;
      }
      case 4: {
        const uint8_t index = uint8_t(Nearest(argb));
        row[x >> 1] = uint8_t((x & 1) ? (row[x >> 1] & 0xF0) | index : (row[x >> 1] & 0x0F) | (index << 4));
        return;
      }
      case 8: row[x] = uint8_t(Nearest(argb)); return;
    }
    const TQoPixelLayout& direct = Direct(bits);
    direct.Write(row + size_t(x) * direct.Bytes(), direct.Pack(argb));
  }
};

struct TFont final : TGdiObject {
  TFont() : TGdiObject(TGdiKind::kFont) {}
  LOGFONTA logical{};
};

struct TDC {
  TQoSurface* surface = nullptr;  // a surface's context, else a memory one
  TDib* bitmap = nullptr;
};

struct TGdiState {
  std::mutex mutex;
  std::set<TDC*> contexts;
  std::set<TGdiObject*> objects;
};
TGdiState& Gdi() {
  // Never deleted, so handles can still be checked and freed during program exit. The mutex guards
  // both sets and the selection counts.
  static TGdiState* state = new TGdiState;
  return *state;
}

// The handle is only compared with the live set and not followed until found there, so a stale or
// made-up one gives null. The caller must hold the mutex.
TDC* FindDC(HDC dc) {
  TDC* d = reinterpret_cast<TDC*>(dc);
  return Gdi().contexts.count(d) ? d : nullptr;
}
TGdiObject* FindObject(HGDIOBJ object) {
  TGdiObject* o = static_cast<TGdiObject*>(object);
  return Gdi().objects.count(o) ? o : nullptr;
}

// The pixels behind one context, read and written as 0xAARRGGBB.
struct TPlane {
  TQoSurface* surface = nullptr;
  TDib* dib = nullptr;
  LONG width = 0, height = 0;

  // A context with neither a surface nor a bitmap leaves the width at 0, which DcCopy uses to
  // refuse it.
  explicit TPlane(const TDC& dc) : surface(dc.surface), dib(dc.bitmap) {
    if (surface) {
      width = LONG(surface->Width());
      height = LONG(surface->Height());
    } else if (dib) {
      width = dib->width;
      height = dib->height;
    }
  }
  uint8_t* At(LONG x, LONG y) const {
    return surface->Pixels() + size_t(y) * surface->Pitch() + size_t(x) * surface->PixelBytes();
  }
  uint32_t Get(LONG x, LONG y) const { return dib ? dib->Get(x, y) : surface->ToArgb(surface->ReadPixel(At(x, y))); }
  void Put(LONG x, LONG y, uint32_t argb) {
    if (dib) dib->Put(x, y, argb);
    else surface->WritePixel(At(x, y), surface->FromArgb(argb));
  }
};

// Cuts `a` to (0, 0, width, height) and `b` by the same share of each side.
bool ClipPair(RECT& a, RECT& b, LONG width, LONG height) {
  const int64_t aw = a.right - a.left, ah = a.bottom - a.top, bw = b.right - b.left, bh = b.bottom - b.top;
  RECT c{std::max(a.left, LONG(0)), std::max(a.top, LONG(0)), std::min(a.right, width), std::min(a.bottom, height)};
  if (c.right <= c.left || c.bottom <= c.top) return false;
  b.left += LONG((c.left - a.left) * bw / aw);
  b.top += LONG((c.top - a.top) * bh / ah);
  b.right -= LONG((a.right - c.right) * bw / aw);
  b.bottom -= LONG((a.bottom - c.bottom) * bh / ah);
  a = c;
  return b.right > b.left && b.bottom > b.top;
}

// FALSE means a bad request: another raster operation, an empty or negative size, an unknown
// handle or a context without a bitmap. A copy that is clipped away entirely still succeeds.
BOOL DcCopy(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  if (rop != SRCCOPY || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  std::unique_lock<std::mutex> lock(Gdi().mutex);
  TDC* d = FindDC(dest);
  TDC* s = FindDC(source);
  if (!d || !s) return FALSE;
  TPlane to(*d), from(*s);
  lock.unlock();
  if (to.width == 0 || from.width == 0) return FALSE;  // a memory context without a bitmap
  RECT dr{x, y, LONG(int64_t(x) + w), LONG(int64_t(y) + h)};
  RECT sr{sx, sy, LONG(int64_t(sx) + sw), LONG(int64_t(sy) + sh)};
  // The destination is clipped first and trims the source, then the source is clipped and trims
  // the destination in turn, so both rectangles end up inside their planes and the loop needs no
  // bounds checks.
  if (!ClipPair(dr, sr, to.width, to.height)) return TRUE;
  if (!ClipPair(sr, dr, from.width, from.height)) return TRUE;
  // Two surfaces go through the shared surface copy; the loop below handles pairs with at least
  // one bitmap, converting each pixel by way of ARGB.
  if (to.surface && from.surface) {
    QoCopyRect(to.surface, dr, from.surface, sr, nullptr);
    return TRUE;
  }
  // Nearest sampling, as the surface copies do.
  const int64_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  const int64_t cw = sr.right - sr.left, ch = sr.bottom - sr.top;
  for (int64_t j = 0; j < dh; ++j) {
    // Samples at the middle of each destination pixel. Shrinking 4 rows to 2 reads rows 1 and 3;
    // growing 2 rows to 4 reads 0, 0, 1, 1. The result stays below ch, so it cannot step past the
    // source.
    const LONG syy = sr.top + LONG((2 * j + 1) * ch / (2 * dh));
    for (int64_t i = 0; i < dw; ++i) {
      const LONG sxx = sr.left + LONG((2 * i + 1) * cw / (2 * dw));
      to.Put(dr.left + LONG(i), dr.top + LONG(j), from.Get(sxx, syy));
    }
  }
  return TRUE;
}

}  // namespace

HDC QoNewSurfaceDC(TQoSurface* surface) {
  TDC* dc = new TDC;
  dc->surface = surface;
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  Gdi().contexts.insert(dc);
  return reinterpret_cast<HDC>(dc);
}

// The context must belong to the given surface; a memory context or another surface's is refused
// and stays alive.
bool QoDeleteSurfaceDC(HDC dc, TQoSurface* surface) {
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  TDC* d = FindDC(dc);
  if (!d || d->surface != surface) return false;
  Gdi().contexts.erase(d);
  delete d;
  return true;
}

// The new context holds no bitmap, so copies with it fail until SelectObject gives it one.
HDC CreateCompatibleDC(HDC) {
  TDC* dc = new TDC;
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  Gdi().contexts.insert(dc);
  return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  TDC* d = FindDC(dc);
  if (!d || d->surface) return FALSE;  // a surface's context goes back with ReleaseDC
  // Gives back the selection, without which DeleteObject would refuse the bitmap from then on.
  if (d->bitmap) --d->bitmap->selections;
  Gdi().contexts.erase(d);
  delete d;
  return TRUE;
}

// Only bitmaps can be selected, and only into memory contexts. The first selection returns null,
// because a new context has no earlier bitmap to hand back.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  TDC* d = FindDC(dc);
  TGdiObject* o = FindObject(object);
  if (!d || d->surface || !o || o->kind != TGdiKind::kBitmap) return nullptr;
  TDib* previous = d->bitmap;
  // The old bitmap is counted down before the new one is counted up, so selecting the same bitmap
  // again leaves its count unchanged.
  if (previous) --previous->selections;
  d->bitmap = static_cast<TDib*>(o);
  ++d->bitmap->selections;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  TGdiObject* o = FindObject(object);
  if (!o) return FALSE;
  // A bitmap still selected into a context cannot be deleted, since that context points at it.
  if (o->kind == TGdiKind::kBitmap && static_cast<TDib*>(o)->selections > 0) return FALSE;
  Gdi().objects.erase(o);
  delete o;
  return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  TGdiObject* o = FindObject(object);
  if (!o || !out) return 0;
  if (o->kind == TGdiKind::kBitmap) {
    if (size < int(sizeof(BITMAP))) return 0;
    const TDib* dib = static_cast<const TDib*>(o);
    // The pixel pointer in the result is the bitmap's own memory and ends with DeleteObject.
    BITMAP b{0, dib->width, dib->height, LONG(dib->stride), 1, dib->bits, dib->pixels.get()};
    std::memcpy(out, &b, sizeof b);
    return int(sizeof b);
  }
  if (size < int(sizeof(LOGFONTA))) return 0;
  std::memcpy(out, &static_cast<const TFont*>(o)->logical, sizeof(LOGFONTA));
  return int(sizeof(LOGFONTA));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const WORD depth = h.biBitCount;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return nullptr;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
  // A negative height marks a top-down bitmap. It is widened before the sign is turned, because
  // the lowest 32-bit value has no positive counterpart.
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (h.biWidth <= 0 || h.biWidth > kMaxDibSide || height == 0 || height > kMaxDibSide) return nullptr;
  // The most entries a colour table can have: 2 at 1 bit, 16 at 4, 256 at 8, and none for direct
  // colours. A biClrUsed of 0 means the full table.
  const uint32_t tableMax = depth <= 8 ? 1u << depth : 0u;
  if (h.biClrUsed > tableMax && depth <= 8) return nullptr;
  auto dib = std::make_unique<TDib>();
  dib->width = h.biWidth;
  dib->height = LONG(height);
  dib->topDown = h.biHeight < 0;
  dib->bits = depth;
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits or 30 bytes, and the stride is
  // 32.
  dib->stride = ((size_t(h.biWidth) * depth + 31) / 32) * 4;
  if (dib->stride * size_t(height) > kMaxDibBytes) return nullptr;
  dib->colourCount = depth <= 8 ? (h.biClrUsed ? h.biClrUsed : tableMax) : 0;
  // The colour table follows the header, whatever its size.
  const RGBQUAD* table =
      reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
  for (uint32_t i = 0; i < dib->colourCount; ++i)
    dib->colours[i] = 0xFF000000u | (uint32_t(table[i].rgbRed) << 16) | (uint32_t(table[i].rgbGreen) << 8) | table[i].rgbBlue;
  // The trailing parentheses zero the memory, so a new bitmap starts with all its bytes at 0.
  dib->pixels.reset(new uint8_t[dib->stride * size_t(height)]());
  if (bits) *bits = dib->pixels.get();
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  // Registered while the unique_ptr still owns it, so a failing insert frees the bitmap. The
  // handle is made from the base pointer, the type FindObject turns it back into.
  Gdi().objects.insert(dib.get());
  return reinterpret_cast<HBITMAP>(static_cast<TGdiObject*>(dib.release()));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  auto f = std::make_unique<TFont>();
  f->logical = *font;
  // The caller's name may fill the whole field, so the last character is forced to a terminator.
  f->logical.lfFaceName[LF_FACESIZE - 1] = '\0';
  std::lock_guard<std::mutex> lock(Gdi().mutex);
  Gdi().objects.insert(f.get());
  return reinterpret_cast<HFONT>(static_cast<TGdiObject*>(f.release()));
}

// The source size equals the destination size, so the shared copy does no scaling.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  return DcCopy(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop) {
  return DcCopy(dest, x, y, width, height, source, sx, sy, sw, sh, rop);
}
