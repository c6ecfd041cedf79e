/*
 * Describes surface pixel formats and converts their pixels to and from 0xAARRGGBB. A
 * DDPIXELFORMAT is either matched against a fixed list of kinds or parsed into a TQoPixelLayout,
 * which holds a mask, shift and width per channel. Rows are then converted pixel by pixel through
 * Read and Unpack, or Pack and Write, with a plain copy when the surface already stores
 * 0xAARRGGBB. A format the layout cannot handle leaves it at zero bytes per pixel, which callers
 * test with IsValid before converting. Depth formats get a separate, smaller description.
 */
#include "platform/ddraw/pixelformat.h"

#include <cstring>

namespace {

DDPIXELFORMAT Rgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  DDPIXELFORMAT f;
  std::memset(&f, 0, sizeof f);
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0u);
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  f.dwRGBAlphaBitMask = a;
  return f;
}

DDPIXELFORMAT Depth(uint32_t bits, uint32_t mask) {
  DDPIXELFORMAT f;
  std::memset(&f, 0, sizeof f);
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_ZBUFFER;
  f.dwZBufferBitDepth = bits;
  f.dwZBitMask = mask;
  return f;
}

TQoChannel MakeChannel(uint32_t mask) {
  TQoChannel c;
  c.mask = mask;
  c.shift = QoMaskShift(mask);
  c.bits = QoMaskBits(mask);
  return c;
}

// Drops the low bits without rounding: for a 5-bit channel, byte 0x87 becomes 0x87 >> 3 = 16.
// Channels wider than 8 bits get zeros below the byte.
inline uint32_t PackChannel(const TQoChannel& c, uint32_t byte) {
  if (c.bits == 0) return 0;
  uint32_t v = c.bits >= 8 ? byte << (c.bits - 8) : byte >> (8 - c.bits);
  return (v << c.shift) & c.mask;
}

inline uint32_t UnpackChannel(const TQoChannel& c, uint32_t pixel) {
  uint32_t v = (pixel & c.mask) >> c.shift;
  if (c.bits >= 8) return v >> (c.bits - 8);
  uint32_t r = v << (8 - c.bits);
  // Each pass doubles the filled bits from the top down. A 5-bit 16 starts as 0x80 and ends as
  // 0x84 after one pass; a 1-bit 1 goes 0x80, 0xC0, 0xF0, 0xFF.
  for (uint32_t s = c.bits; s < 8; s *= 2) r |= r >> s;
  return r & 0xFF;
}

}  // namespace

uint32_t QoMaskBits(uint32_t mask) { return static_cast<uint32_t>(__builtin_popcount(mask)); }
uint32_t QoMaskShift(uint32_t mask) { return mask ? static_cast<uint32_t>(__builtin_ctz(mask)) : 0; }

uint32_t QoNearestColour(const uint32_t* table, uint32_t count, uint32_t argb) {
  const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
  uint32_t best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is always
  // taken. The strict comparison below then keeps the earlier of equals, and an exact match ends
  // the loop.
  int bestDistance = 1 << 30;
  for (uint32_t i = 0; i < count && bestDistance > 0; ++i) {
    const uint32_t c = table[i];
    const int dr = int((c >> 16) & 0xFF) - r, dg = int((c >> 8) & 0xFF) - g, db = int(c & 0xFF) - b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

DDPIXELFORMAT QoMakePixelFormat(TQoPixelKind kind) {
  switch (kind) {
    case TQoPixelKind::kX8R8G8B8: return Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0);
    case TQoPixelKind::kA8R8G8B8: return Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    case TQoPixelKind::kR8G8B8: return Rgb(24, 0xFF0000, 0xFF00, 0xFF, 0);
    case TQoPixelKind::kR5G6B5: return Rgb(16, 0xF800, 0x07E0, 0x001F, 0);
    case TQoPixelKind::kX1R5G5B5: return Rgb(16, 0x7C00, 0x03E0, 0x001F, 0);
    case TQoPixelKind::kA1R5G5B5: return Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    case TQoPixelKind::kA4R4G4B4: return Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    case TQoPixelKind::kZ16: return Depth(16, 0xFFFF);
    case TQoPixelKind::kZ24: return Depth(32, 0xFFFFFF);
    case TQoPixelKind::kZ32: return Depth(32, 0xFFFFFFFFu);
    case TQoPixelKind::kUnknown: break;
  }
  // An unknown kind yields a format with only its size set; without flags, both QoPixelKindOf and
  // TQoPixelLayout turn it down.
  DDPIXELFORMAT f;
  std::memset(&f, 0, sizeof f);
  f.dwSize = sizeof f;
  return f;
}

TQoPixelKind QoPixelKindOf(const DDPIXELFORMAT& f) {
  // Formats are compared with what QoMakePixelFormat builds, so a new kind has to be added both
  // there and in this list to be recognised.
  static const TQoPixelKind kKinds[] = {
      TQoPixelKind::kX8R8G8B8, TQoPixelKind::kA8R8G8B8, TQoPixelKind::kR8G8B8,
      TQoPixelKind::kR5G6B5,   TQoPixelKind::kX1R5G5B5, TQoPixelKind::kA1R5G5B5,
      TQoPixelKind::kA4R4G4B4, TQoPixelKind::kZ16,      TQoPixelKind::kZ24,
      TQoPixelKind::kZ32};
  for (TQoPixelKind k : kKinds) {
    DDPIXELFORMAT m = QoMakePixelFormat(k);
    if (f.dwFlags & DDPF_ZBUFFER) {
      if ((m.dwFlags & DDPF_ZBUFFER) && m.dwZBufferBitDepth == f.dwZBufferBitDepth &&
          m.dwZBitMask == f.dwZBitMask)
        return k;
      continue;
    }
    if (!(f.dwFlags & DDPF_RGB) || !(m.dwFlags & DDPF_RGB)) continue;
    // The alpha mask counts only when its flag is set, so a leftover mask in an X8R8G8B8
    // description does not prevent a match.
    uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    if (m.dwRGBBitCount == f.dwRGBBitCount && m.dwRBitMask == f.dwRBitMask &&
        m.dwGBitMask == f.dwGBitMask && m.dwBBitMask == f.dwBBitMask &&
        m.dwRGBAlphaBitMask == alpha)
      return k;
  }
  return TQoPixelKind::kUnknown;
}

// Members are filled in only after all checks pass, so an early return leaves the layout invalid.
TQoPixelLayout::TQoPixelLayout(const DDPIXELFORMAT& f) {
  if (!(f.dwFlags & DDPF_RGB) || (f.dwFlags & (DDPF_FOURCC | DDPF_PALETTEINDEXED8))) return;
  uint32_t bits = f.dwRGBBitCount;
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return;
  // 32 bits are handled apart because shifting a 32-bit one by 32 is undefined.
  uint32_t limit = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
  uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
  uint32_t masks[4] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask, alpha};
  for (uint32_t m : masks) {
    if ((m & ~limit) != 0) return;  // a mask outside the pixel
    // A single run of ones plus one shares no bits with itself: 0x07E0 shifts down to 0x3F, and
    // 0x3F & 0x40 is 0. A mask of 0x0500 gives 5 & 6 = 4 and is refused.
    if (m && ((m >> QoMaskShift(m)) & ((m >> QoMaskShift(m)) + 1)) != 0) return;  // not one run
  }
  mBitCount = bits;
  // 15-bit pixels occupy two bytes, where 15 / 8 would give one.
  mBytes = bits == 15 ? 2 : bits / 8;
  mR = MakeChannel(f.dwRBitMask);
  mG = MakeChannel(f.dwGBitMask);
  mB = MakeChannel(f.dwBBitMask);
  mA = MakeChannel(alpha);
  mIsArgb32 = bits == 32 && mR.mask == 0xFF0000 && mG.mask == 0xFF00 && mB.mask == 0xFF &&
              (mA.mask == 0 || mA.mask == 0xFF000000u);
}

uint32_t TQoPixelLayout::Pack(uint32_t argb) const {
  if (mIsArgb32) return mA.mask ? argb : (argb & 0xFFFFFF);
  return PackChannel(mR, (argb >> 16) & 0xFF) | PackChannel(mG, (argb >> 8) & 0xFF) |
         PackChannel(mB, argb & 0xFF) | PackChannel(mA, argb >> 24);
}

uint32_t TQoPixelLayout::Unpack(uint32_t pixel) const {
  if (mIsArgb32) return mA.mask ? pixel : (pixel | 0xFF000000u);
  uint32_t a = mA.mask ? UnpackChannel(mA, pixel) : 0xFF;
  return (a << 24) | (UnpackChannel(mR, pixel) << 16) | (UnpackChannel(mG, pixel) << 8) |
         UnpackChannel(mB, pixel);
}

uint32_t TQoPixelLayout::Read(const uint8_t* p) const {
  switch (mBytes) {
    case 2: {
      uint16_t v;
      // Copied rather than read through a cast pointer, so p needs no alignment.
      std::memcpy(&v, p, 2);
      return v;
    }
    case 3: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
  return 0;
}

void TQoPixelLayout::Write(uint8_t* p, uint32_t pixel) const {
  switch (mBytes) {
    case 2: {
      uint16_t v = static_cast<uint16_t>(pixel);
      std::memcpy(p, &v, 2);
      break;
    }
    case 3:
      p[0] = static_cast<uint8_t>(pixel);
      p[1] = static_cast<uint8_t>(pixel >> 8);
      p[2] = static_cast<uint8_t>(pixel >> 16);
      break;
    case 4: std::memcpy(p, &pixel, 4); break;
  }
}

// Kept per thread, so counting needs no lock and one thread's work does not show in another's
// total.
static thread_local uint64_t gPixelsPacked = 0;

uint64_t QoPixelsPackedOnThisThread() { return gPixelsPacked; }

void TQoPixelLayout::PackRow(const uint32_t* argb, uint8_t* dest, int count) const {
  gPixelsPacked += uint64_t(count > 0 ? count : 0);
  // X8R8G8B8 cannot take the plain copy: Pack has to clear its top byte, and Unpack has to set it
  // to 255.
  if (mIsArgb32 && mA.mask) {
    std::memcpy(dest, argb, size_t(count) * 4);
    return;
  }
  for (int i = 0; i < count; ++i) Write(dest + size_t(i) * mBytes, Pack(argb[i]));
}

void TQoPixelLayout::UnpackRow(const uint8_t* source, uint32_t* argb, int count) const {
  if (mIsArgb32 && mA.mask) {
    std::memcpy(argb, source, size_t(count) * 4);
    return;
  }
  for (int i = 0; i < count; ++i) argb[i] = Unpack(Read(source + size_t(i) * mBytes));
}

TQoDepthLayout TQoDepthLayout::From(const DDPIXELFORMAT& f) {
  TQoDepthLayout d;
  if (!(f.dwFlags & DDPF_ZBUFFER)) return d;
  if (f.dwZBufferBitDepth == 16) {
    d.bytes = 2;
    d.maxValue = 0xFFFF;
  } else if (f.dwZBufferBitDepth == 24 || f.dwZBufferBitDepth == 32) {
    d.bytes = 4;
    // Without a mask, 24 bits of depth are assumed, held in a 32-bit word even when the stated
    // depth is 24.
    d.maxValue = f.dwZBitMask ? f.dwZBitMask : 0xFFFFFFu;
    // A float has 24 significant bits, so 0xFFFFFFFF would round up to 2^32 and no longer fit the
    // sample; 0xFFFFFF00 is represented exactly.
    if (d.maxValue == 0xFFFFFFFFu) d.maxValue = 0xFFFFFF00u;  // keep float precision honest
  }
  return d;
}
