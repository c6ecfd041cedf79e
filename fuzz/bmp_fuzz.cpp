// The .bmp reader: whatever it accepts matches its header (the rows it keeps are exactly
// the declared size, copied from inside the input), and what it refuses has a reason.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzsupport.h"
#include "win/display/bmpfile.h"

namespace {

std::string Le(u32 v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A bitmap file: the headers as declared, colours x 4 table bytes, then pixelBytes bytes.
std::string Bitmap(i32 width, i32 height, u16 bits, u32 colours, u32 pixelBytes, u32 clrUsed = 0) {
  const u32 offBits = 14 + 40 + colours * 4;
  std::string s = "BM" + Le(offBits + pixelBytes, 4) + Le(0, 4) + Le(offBits, 4);
  s += Le(40, 4) + Le(u32(width), 4) + Le(u32(height), 4) + Le(1, 2) + Le(bits, 2) + Le(0, 4) +
       Le(pixelBytes, 4) + Le(2835, 4) + Le(2835, 4) + Le(clrUsed, 4) + Le(0, 4);
  for (u32 i = 0; i < colours * 4 + pixelBytes; ++i) s += static_cast<char>(i * 7);
  return s;
}

u32 U32(const uint8_t* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

[[noreturn]] void Broken(const char* what) {
  fprintf(stderr, "bmp reader: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzFolder();
  WriteSeeds({
      Bitmap(3, 2, 24, 0, 16),
      Bitmap(5, -3, 32, 0, 60),
      Bitmap(9, 4, 1, 2, 16),
      Bitmap(7, 3, 4, 16, 12),
      Bitmap(4, 4, 8, 3, 16, 3),
      Bitmap(2, 2, 16, 0, 8),
      Bitmap(16, 5120, 24, 0, 600),  // declares far more rows than it holds
      Bitmap(65535, 7, 8, 256, 100),
      Bitmap(-2147483647 - 1, -2147483647 - 1, 32, 0, 4),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzMemoryFile file("fuzz.bmp", data, size);
  TBmpFile bmp;
  TStr error;
  if (!ReadBmpFile(TStr("fuzz.bmp"), &bmp, &error)) {
    if (error.IsEmpty()) Broken("refused without a reason");
    return 0;
  }
  const BITMAPINFOHEADER& info = bmp.info;
  const i64 height = info.biHeight < 0 ? -i64(info.biHeight) : i64(info.biHeight);
  if (info.biWidth <= 0 || info.biWidth > kMaxBmpSide || height <= 0 || height > kMaxBmpSide)
    Broken("accepted a size outside the limits");
  const u64 stride = ((u64(info.biWidth) * info.biBitCount + 31) / 32) * 4;
  if (bmp.pixels.size() != stride * u64(height)) Broken("rows differ from the declared size");
  // The rows and the colour table are the input's own bytes at the declared places.
  const u32 offBits = U32(data + 10);
  if (u64(offBits) + bmp.pixels.size() > size) Broken("rows past the input");
  if (!bmp.pixels.empty() && memcmp(bmp.pixels.data(), data + offBits, bmp.pixels.size()) != 0)
    Broken("rows are not the input's bytes");
  const u32 bits = info.biBitCount;
  const u32 colours = bits <= 8 ? (info.biClrUsed ? info.biClrUsed : 1u << bits) : 0u;
  if (bmp.colours.size() != colours) Broken("colour table differs from the declared count");
  const u64 tableStart = 14 + u64(info.biSize);
  if (tableStart + u64(colours) * 4 > size) Broken("colour table past the input");
  if (colours && memcmp(bmp.colours.data(), data + tableStart, size_t(colours) * 4) != 0)
    Broken("colour table is not the input's bytes");
  return 0;
}
