/*
 * Parses an uncompressed bitmap file held in memory and turns it into a GDI DIB section. The whole
 * file is read first, then each header field is checked against the real length before the colour
 * table and rows are copied out. The loader rebuilds a plain 40-byte header with the table behind
 * it, lets GDI allocate the image and copies the rows in unchanged. If another size is wanted, a
 * second 32-bit section is filled by stretching and the first one is deleted.
 */
#include "win/display/bmpfile.h"

#include <cstring>
#include <memory>

#include "core/base/log.h"
#include "core/files/tfile.h"

namespace {

constexpr i32 kFileHeaderSize = 14;
constexpr u32 kInfoHeaderSize = 40;
constexpr u32 kMaxInfoHeaderSize = 124;  // the largest header version
constexpr i32 kMaxFileSize = 256 << 20;

// Assembled byte by byte, so the file's little-endian order is read right on any host and p needs
// no alignment. The bytes 28 00 00 00 give 40.
u16 U16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 U32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

bool Fail(TStr* error, TStr reason) {
  if (error) *error = reason;
  return false;
}

bool ReadWholeFile(const TStr& name, std::vector<u8>* bytes, TStr* error) {
  TFile file;
  if (!file.Open(name, kFileReadBinary))
    return Fail(error, GetOpenFailure().empty() ? TStr("file not found") : TStr(GetOpenFailure().c_str()));
  const i32 length = file.Length();
  // A negative length is refused here too, before it could turn into a huge size_t. An empty file
  // passes and is caught by the header length check in ReadBmpFile.
  if (length < 0 || length > kMaxFileSize) return Fail(error, TStr::Format("file of %d bytes is too large", length));
  bytes->resize(size_t(length));
  if (length > 0 && file.Read(bytes->data(), length) != length)
    return Fail(error, file.GetFailure().empty() ? TStr("read error") : TStr(file.GetFailure().c_str()));
  return true;
}

}  // namespace

bool ReadBmpFile(const TStr& name, TBmpFile* out, TStr* error) {
  std::vector<u8> file;
  if (!ReadWholeFile(name, &file, error)) return false;
  const u64 length = file.size();
  // 14 + 40 = 54 bytes at least, which covers all the fixed offsets read below, up to h + 39.
  if (length < kFileHeaderSize + kInfoHeaderSize) return Fail(error, TStr("truncated header"));
  const u8* p = file.data();
  if (p[0] != 'B' || p[1] != 'M') return Fail(error, TStr("not a bitmap file"));
  const u32 declaredSize = U32(p + 2), offBits = U32(p + 10);
  // Only a declared size beyond the real one is refused; a smaller one passes, and the later
  // checks use the real length.
  if (declaredSize > length)
    return Fail(error, TStr::Format("declares %u bytes but has %u", declaredSize, unsigned(length)));

  const u8* h = p + kFileHeaderSize;
  // Filled in place before the checks, so a false return can leave out->info changed while the
  // colours and pixels are untouched.
  BITMAPINFOHEADER& info = out->info;
  info.biSize = U32(h);
  info.biWidth = LONG(U32(h + 4));
  info.biHeight = LONG(U32(h + 8));
  info.biPlanes = U16(h + 12);
  info.biBitCount = U16(h + 14);
  info.biCompression = U32(h + 16);
  info.biSizeImage = U32(h + 20);
  info.biXPelsPerMeter = LONG(U32(h + 24));
  info.biYPelsPerMeter = LONG(U32(h + 28));
  info.biClrUsed = U32(h + 32);
  info.biClrImportant = U32(h + 36);
  if (info.biSize < kInfoHeaderSize || info.biSize > kMaxInfoHeaderSize)
    return Fail(error, TStr::Format("info header of %u bytes", info.biSize));
  if (kFileHeaderSize + u64(info.biSize) > length) return Fail(error, TStr("truncated header"));
  const u32 bits = info.biBitCount;
  if (info.biPlanes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return Fail(error, TStr::Format("%u planes of %u bits per pixel", unsigned(info.biPlanes), bits));
  if (info.biCompression != BI_RGB) return Fail(error, TStr("compressed bitmaps are not read"));
  // Negative means the rows are stored top-down. Widened to 64 bits before the sign change,
  // because the lowest 32-bit value has no positive counterpart.
  const i64 height = info.biHeight < 0 ? -i64(info.biHeight) : i64(info.biHeight);
  if (info.biWidth <= 0 || height == 0 || info.biWidth > kMaxBmpSide || height > kMaxBmpSide)
    return Fail(error, TStr::Format("declares %d x %lld pixels", int(info.biWidth), static_cast<long long>(height)));

  // The colour table follows the info header.
  const u32 tableMax = bits <= 8 ? 1u << bits : 0u;
  if (bits <= 8 && info.biClrUsed > tableMax)
    return Fail(error, TStr::Format("declares %u colours for %u bits", info.biClrUsed, bits));
  // A count of 0 stands for the full table: 16 colours at 4 bits, 256 at 8 bits. Above 8 bits the
  // header's count is ignored and no table is kept.
  const u32 colours = bits <= 8 ? (info.biClrUsed ? info.biClrUsed : tableMax) : 0u;
  const u64 tableStart = kFileHeaderSize + u64(info.biSize);
  const u64 tableEnd = tableStart + u64(colours) * 4;
  if (tableEnd > length) return Fail(error, TStr("truncated colour table"));
  // A gap between table and pixels is allowed. The upper bound also keeps length - offBits below
  // from wrapping around.
  if (offBits < tableEnd || offBits > length) return Fail(error, TStr::Format("pixels at offset %u", offBits));

  // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes.
  const u64 stride = ((u64(info.biWidth) * bits + 31) / 32) * 4;
  const u64 pixelBytes = stride * u64(height);
  if (pixelBytes > length - offBits)
    return Fail(error, TStr::Format("truncated pixels: %llu bytes declared, %llu there",
                                    static_cast<unsigned long long>(pixelBytes),
                                    static_cast<unsigned long long>(length - offBits)));

  out->colours.resize(colours);
  if (colours) std::memcpy(out->colours.data(), p + tableStart, size_t(colours) * 4);
  out->pixels.assign(p + offBits, p + offBits + pixelBytes);
  return true;
}

// The caller owns the returned bitmap and frees it with DeleteObject.
HBITMAP LoadBitmapFile(const TStr& name, i32 width, i32 height) {
  TBmpFile bmp;
  TStr error;
  if (!ReadBmpFile(name, &bmp, &error)) {
    LogPrintf("Cannot load the bitmap %s: %s", name.CStr(), error.CStr());
    return nullptr;
  }
  // The info header and its colour table, as CreateDIBSection takes them.
  std::vector<u8> info(sizeof(BITMAPINFOHEADER) + bmp.colours.size() * sizeof(RGBQUAD));
  BITMAPINFOHEADER header = bmp.info;
  // The file's header may be up to 124 bytes long, but only 40 are kept, and the table is placed
  // right behind them. GDI finds the table through biSize, so it has to say 40.
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biClrUsed = u32(bmp.colours.size());
  std::memcpy(info.data(), &header, sizeof header);
  if (!bmp.colours.empty())
    std::memcpy(info.data() + sizeof header, bmp.colours.data(), bmp.colours.size() * sizeof(RGBQUAD));
  void* bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                                   nullptr, 0);
  if (!image) {
    LogPrintf("Cannot load the bitmap %s: no memory for it", name.CStr());
    return nullptr;
  }
  // Sizes agree because GDI pads rows to 4 bytes as ReadBmpFile does, and the signed height kept
  // in the header preserves the row order.
  std::memcpy(bits, bmp.pixels.data(), bmp.pixels.size());
  const i32 ownWidth = i32(header.biWidth), ownHeight = i32(header.biHeight < 0 ? -header.biHeight : header.biHeight);
  // Both sizes must be positive to have effect: 64 x 0 returns the bitmap at its own size.
  if (width <= 0 || height <= 0 || (width == ownWidth && height == ownHeight)) return image;

  // Another size asked for: a 32-bit copy stretched to it.
  BITMAPINFO scaledInfo{};
  scaledInfo.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP scaled = CreateDIBSection(nullptr, &scaledInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (scaled) {
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    SelectObject(from, image);
    SelectObject(to, scaled);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, ownWidth, ownHeight, SRCCOPY);
    // The contexts go first, since GDI does not delete a bitmap that is still selected into one.
    DeleteDC(from);
    DeleteDC(to);
  } else {
    LogPrintf("Cannot load the bitmap %s at %d x %d", name.CStr(), width, height);
  }
  // Dropped even if the scaled section could not be made; the caller then gets null, not the
  // unscaled image.
  DeleteObject(image);
  return scaled;
}
