// Span shading: a general per-pixel pipeline for every state, and fixed-point SIMD
// spans for the states that 2-D drawing uses (32-bit target, texture modulated by the
// vertex colour, normal/additive/opaque blending, no depth). Both give the same bytes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/ddraw/d3d.h"
#include "platform/ddraw/raster.h"

#include "platform/ddraw/intrinsics.h"
#if defined(__x86_64__)
#define QO_HAVE_AVX2_PATH 1
// A region of functions compiled for a wider instruction set than the rest of the file.
#if defined(__clang__)
#define QO_WIDER_BEGIN(set) _Pragma(QO_WIDER_STR(clang attribute push(__attribute__((target(set))), apply_to = function)))
#define QO_WIDER_END _Pragma("clang attribute pop")
#else
#define QO_WIDER_BEGIN(set) _Pragma("GCC push_options") _Pragma(QO_WIDER_STR(GCC target(set)))
#define QO_WIDER_END _Pragma("GCC pop_options")
#endif
#define QO_WIDER_STR(x) #x
#endif

namespace {

// --- texture sampling (shared by both paths) ---

inline int AddressTexel(int i, int size, uint32_t mode) {
  // With a size of 4, wrapping takes -1 to 3, as the remainder of a negative index is negative and
  // needs the size added. Mirroring runs over a period of 8, giving 0 1 2 3 3 2 1 0: index 5
  // becomes 7 - 5 = 2 and -1 becomes 0. Every other mode clamps to the edge texel.
  switch (mode) {
    case D3DTADDRESS_WRAP: {
      int m = i % size;
      return m < 0 ? m + size : m;
    }
    case D3DTADDRESS_MIRROR: {
      int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    default: return i < 0 ? 0 : (i >= size ? size - 1 : i);
  }
}

// There is no range check here: x and y must have been through AddressTexel first.
inline uint32_t FetchTexel(const TQoRasterTexture& t, int x, int y) {
  const uint8_t* p = t.pixels + size_t(y) * t.pitch + size_t(x) * t.layout.Bytes();
  return t.layout.Unpack(t.layout.Read(p));
}

// Texel-space fixed point (16.16): point sampling takes the texel under the centre.
uint32_t SamplePoint(const TQoRasterState& st, int32_t u, int32_t v) {
  const TQoRasterTexture& t = st.texture;
  // The shift rounds down for negative positions too, so a quarter texel left of the texture is
  // index -1, which the address mode then handles, and not index 0.
  return FetchTexel(t, AddressTexel(u >> 16, t.width, st.addressU), AddressTexel(v >> 16, t.height, st.addressV));
}

// Bilinear with 8-bit weights, horizontal then vertical, each step truncated.
inline uint32_t Lerp4(uint32_t a, uint32_t b, uint32_t f) {
  // The weights sum to 256 and f stays below it, so two equal bytes come out unchanged: 255 * 256
  // >> 8 is 255. For a = 100, b = 200 and f = 128 the result is 150. The vector filters must
  // truncate at the same places to give the same bytes.
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
    r |= (((ca * (256 - f) + cb * f) >> 8) & 0xFF) << s;
  }
  return r;
}

uint32_t SampleLinear(const TQoRasterState& st, int32_t u, int32_t v) {
  const TQoRasterTexture& t = st.texture;
  // The caller has already taken half a texel off u and v, so the integer part names the left or
  // upper texel of the pair and the next eight bits weigh the other one. This holds below zero as
  // well: -0.25 is 0xFFFFC000, giving index -1 and weight 192.
  const int i0 = u >> 16, j0 = v >> 16;
  const uint32_t fx = (uint32_t(u) >> 8) & 0xFF, fy = (uint32_t(v) >> 8) & 0xFF;
  const int x0 = AddressTexel(i0, t.width, st.addressU), x1 = AddressTexel(i0 + 1, t.width, st.addressU);
  const int y0 = AddressTexel(j0, t.height, st.addressV), y1 = AddressTexel(j0 + 1, t.height, st.addressV);
  uint32_t top = Lerp4(FetchTexel(t, x0, y0), FetchTexel(t, x1, y0), fx);
  uint32_t bottom = Lerp4(FetchTexel(t, x0, y1), FetchTexel(t, x1, y1), fx);
  return Lerp4(top, bottom, fy);
}

inline int32_t ToFixed(float f) {
  double d = double(f) * 65536.0;
  // The comparison is negated so that NaN enters this branch, fails d > 0 and becomes 0. Values
  // out of range are held just inside the limits of int32_t, because converting them directly
  // would be undefined.
  if (!(d < 2147483000.0)) return d > 0 ? 2147483000 : 0;  // also NaN
  if (d < -2147483000.0) return -2147483000;
  int32_t i = int32_t(d);
  // The conversion truncates towards zero, so negative values with a fraction come out one too
  // high: -1.5 converts to -1 and is corrected to -2.
  return double(i) > d ? i - 1 : i;  // floor without a library call
}

// --- texture stage 0 ---

inline uint32_t ByteOf(uint32_t c, int s) { return (c >> s) & 0xFF; }

uint32_t StageArg(uint32_t arg, uint32_t texel, uint32_t diffuse, uint32_t specular, uint32_t factor) {
  uint32_t v;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: v = texel; break;
    case D3DTA_TFACTOR: v = factor; break;
    case D3DTA_SPECULAR: v = specular; break;
    default: v = diffuse; break;  // diffuse, and current at the first stage
  }
  // Both modifiers may be set at once. An alpha of 0x40 with complement and replication then gives
  // 0xBF in all four bytes.
  if (arg & D3DTA_COMPLEMENT) v = ~v;
  if (arg & D3DTA_ALPHAREPLICATE) {
    uint32_t a = v >> 24;
    v = (a << 24) | (a << 16) | (a << 8) | a;
  }
  return v;
}

// Works on all four bytes alike. GenericRow calls it once with the colour operation and once with
// the alpha operation, and keeps only the bytes that belong to each.
uint32_t StageOp(uint32_t op, uint32_t a, uint32_t b, uint32_t current) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) {
    int x = int(ByteOf(a, s)), y = int(ByteOf(b, s)), v;
    switch (op) {
      case D3DTOP_SELECTARG1: v = x; break;
      case D3DTOP_SELECTARG2: v = y; break;
      case D3DTOP_MODULATE: v = int(QoMul255(uint32_t(x), uint32_t(y))); break;
      case D3DTOP_MODULATE2X: v = 2 * int(QoMul255(uint32_t(x), uint32_t(y))); break;
      case D3DTOP_MODULATE4X: v = 4 * int(QoMul255(uint32_t(x), uint32_t(y))); break;
      case D3DTOP_ADD: v = x + y; break;
      case D3DTOP_ADDSIGNED: v = x + y - 128; break;
      case D3DTOP_SUBTRACT: v = x - y; break;
      default: v = int(ByteOf(current, s)); break;  // disabled: the colour passes through
    }
    // The operations work in signed int so that they may leave the byte range until this point:
    // 100 + 20 - 128 is -8 and becomes 0, and a quadrupled product above 255 becomes 255.
    r |= uint32_t(std::clamp(v, 0, 255)) << s;
  }
  return r;
}

bool Compare(uint32_t func, uint32_t value, uint32_t ref) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < ref;
    case D3DCMP_EQUAL: return value == ref;
    case D3DCMP_LESSEQUAL: return value <= ref;
    case D3DCMP_GREATER: return value > ref;
    case D3DCMP_NOTEQUAL: return value != ref;
    case D3DCMP_GREATEREQUAL: return value >= ref;
    // D3DCMP_ALWAYS ends up here, and so does a value that is not a comparison at all: both let
    // the pixel pass.
    default: return true;
  }
}

// Gives the factor for one channel as 0 to 255, where s is the channel's bit position and 24 means
// alpha. The two BOTH factors give opposite values for source and target, which is why the
// function has to know the side it is asked for.
uint32_t BlendFactor(uint32_t f, uint32_t src, uint32_t dst, int s, bool forSource) {
  uint32_t sa = src >> 24, da = dst >> 24;
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return ByteOf(src, s);
    case D3DBLEND_INVSRCCOLOR: return 255 - ByteOf(src, s);
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return ByteOf(dst, s);
    case D3DBLEND_INVDESTCOLOR: return 255 - ByteOf(dst, s);
    case D3DBLEND_SRCALPHASAT: return s == 24 ? 255 : std::min(sa, 255 - da);
    case D3DBLEND_BOTHSRCALPHA: return forSource ? sa : 255 - sa;
    case D3DBLEND_BOTHINVSRCALPHA: return forSource ? 255 - sa : sa;
  }
  // An unknown factor counts as one for the source and zero for the target, so with both unknown
  // the source replaces the target.
  return forSource ? 255 : 0;
}

uint32_t Blend(const TQoRasterState& st, uint32_t src, uint32_t dst) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) {
    // Each product is rounded on its own before the sum is capped, and the fast spans round at the
    // same two places. With a source byte of 200 at alpha 128 over a target byte of 100, normal
    // blending gives 100 + 50 = 150. The alpha byte is blended by the same rule as the colours.
    uint32_t v = QoMul255(ByteOf(src, s), BlendFactor(st.srcBlend, src, dst, s, true)) +
                 QoMul255(ByteOf(dst, s), BlendFactor(st.destBlend, src, dst, s, false));
    r |= std::min(v, 255u) << s;
  }
  return r;
}

inline uint32_t PackColor(const float* c) {  // b, g, r, a floats 0..255
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    float v = c[i];
    // Both ends are handled before the conversion, so a negative value is not cast to unsigned and
    // adding the half cannot carry into the next byte: 254.6 gives 255.
    uint32_t b = v <= 0.0f ? 0u : (v >= 255.0f ? 255u : uint32_t(v + 0.5f));
    r |= b << (8 * i);
  }
  return r;
}

// --- the general span ---

struct TSpanStepper : TQoSpanStart {
  explicit TSpanStepper(const TQoSpanStart& s) : TQoSpanStart(s) {}
  // Interpolated colours can run past the byte range, as at a pixel outside the vertices' range,
  // hence the clamp. The shift truncates, but QoSetupFixed has added a half to the start value, so
  // the result is rounded.
  static uint32_t Lane(int32_t v16) { return uint32_t(std::clamp(v16 >> 16, 0, 255)); }
  uint32_t Color() const { return Lane(c[0]) | (Lane(c[1]) << 8) | (Lane(c[2]) << 16) | (Lane(c[3]) << 24); }
  void Step() {
    u += du;
    v += dv;
    for (int i = 0; i < 4; ++i) c[i] += dc[i];
  }
};

// Shades one row pixel by pixel: interpolated values, texture, the stage's colour and alpha
// operations, specular, alpha test, depth test, blend and store. A pixel that fails either test
// leaves the loop body before anything is written, so it changes neither the target nor the depth
// buffer; the step sits in the loop header and so still happens.
void GenericRow(const TQoRasterState& st, const TQoTriangleSetup& s, int y, int x0, int x1,
                const TQoSpanStart& start) {
  const float fy = float(y);
  uint8_t* target = st.target + size_t(y) * st.targetPitch;
  uint8_t* depthRow = st.depth ? st.depth + size_t(y) * st.depthPitch : nullptr;
  const uint32_t tb = st.targetLayout.Bytes();
  TSpanStepper step(start);
  for (int x = x0; x < x1; ++x, step.Step()) {
    const float fx = float(x);
    float w = 1.0f;
    if (s.perspective) {
      float rhw = s.rhw.At(fx, fy, s.originX, s.originY);
      // In perspective the planes hold each attribute multiplied by rhw, and w multiplies it back.
      // A reciprocal at or near zero, or below it, takes a large finite w instead of a division by
      // zero.
      w = rhw > 1e-20f ? 1.0f / rhw : 1e20f;
    }
    float attr[kAttrCount];
    for (int i = 0; i < kAttrCount; ++i) {
      // The attributes before kAttrU can be flat. They are then taken as they are, without the
      // multiplication by w that the interpolated ones need.
      if (i < kAttrU && s.flatColor) attr[i] = s.flat[i];
      else attr[i] = s.attr[i].At(fx, fy, s.originX, s.originY) * w;
    }
    // Without perspective the colour and the texture position come from the fixed-point stepper,
    // not from the float planes, since the fast spans use the same integers and must give the same
    // bytes. With perspective they do not change linearly along the row and are worked out for
    // each pixel.
    const uint32_t diffuse = s.perspective ? PackColor(attr + kAttrDiffuse) : step.Color();
    float spec4[4] = {attr[kAttrSpecular], attr[kAttrSpecular + 1], attr[kAttrSpecular + 2], 0.0f};
    const uint32_t specular = PackColor(spec4);
    // An untextured draw sees a white, opaque texel, so modulating by the texture leaves the
    // diffuse colour unchanged.
    uint32_t texel = 0xFFFFFFFFu;
    if (st.textured) {
      const float half = s.linear ? 0.5f : 0.0f;
      const int32_t u = s.perspective ? ToFixed(attr[kAttrU] * float(st.texture.width) - half) : step.u;
      const int32_t v = s.perspective ? ToFixed(attr[kAttrV] * float(st.texture.height) - half) : step.v;
      texel = s.linear ? SampleLinear(st, u, v) : SamplePoint(st, u, v);
    }
    uint32_t color = StageOp(st.colorOp, StageArg(st.colorArg1, texel, diffuse, specular, st.textureFactor),
                             StageArg(st.colorArg2, texel, diffuse, specular, st.textureFactor), diffuse);
    uint32_t alpha = StageOp(st.alphaOp, StageArg(st.alphaArg1, texel, diffuse, specular, st.textureFactor),
                             StageArg(st.alphaArg2, texel, diffuse, specular, st.textureFactor), diffuse);
    uint32_t src = (color & 0xFFFFFF) | (alpha & 0xFF000000u);
    // Specular is added after the texture stage and saturates in each colour byte. The alpha stays
    // that of the stage, so the alpha test and the blend below do not see the addition.
    if (st.specular) {
      uint32_t sum = 0;
      for (int k = 0; k < 24; k += 8) sum |= std::min(ByteOf(src, k) + ByteOf(specular, k), 255u) << k;
      src = (src & 0xFF000000u) | sum;
    }
    if (st.alphaTest && !Compare(st.alphaFunc, src >> 24, st.alphaRef & 0xFF)) continue;
    uint32_t depthValue = 0;
    if (depthRow && (st.zTest || st.zWrite)) {
      float z = s.z.At(fx, fy, s.originX, s.originY);
      z = std::clamp(z, 0.0f, 1.0f);
      // The product is formed in double because a float cannot hold every integer of a depth range
      // wider than 24 bits. With a depthMax of 65535, z = 0.5 gives 32767.5 and is stored as
      // 32768.
      depthValue = uint32_t(double(z) * st.depthMax + 0.5);
      if (st.zTest) {
        uint32_t stored = 0;
        if (st.depthBytes == 2) {
          uint16_t v;
          std::memcpy(&v, depthRow + size_t(x) * 2, 2);
          stored = v;
        } else {
          std::memcpy(&stored, depthRow + size_t(x) * 4, 4);
          // Drops the bits above depthMax, so that with a range of 0xFFFFFF the top byte of the
          // four does not take part in the comparison.
          stored &= st.depthMax | 0xFFu;
        }
        if (!Compare(st.zFunc, depthValue, stored)) continue;
      }
    }
    uint8_t* p = target + size_t(x) * tb;
    if (st.blend) {
      uint32_t dst = st.targetLayout.Unpack(st.targetLayout.Read(p));
      src = Blend(st, src, dst);
    }
    st.targetLayout.Write(p, st.targetLayout.Pack(src));
    // depthValue was computed above under a condition that includes zWrite, so it is valid here
    // even when the depth test is off.
    if (depthRow && st.zWrite) {
      if (st.depthBytes == 2) {
        uint16_t v = uint16_t(depthValue);
        std::memcpy(depthRow + size_t(x) * 2, &v, 2);
      } else {
        std::memcpy(depthRow + size_t(x) * 4, &depthValue, 4);
      }
    }
  }
}

void GenericSpan(const TQoRasterState& st, const TQoTriangleSetup& s, const TQoFixedSetup& fixed,
                 const TQoRows& rows) {
  for (int r = 0; r < rows.count; ++r) {
    TQoSpanStart start;
    // Each row's start is worked out from the fixed setup for its own first pixel, not carried
    // down from the row above. Rows can therefore begin at different columns and be drawn in
    // separate batches.
    QoSpanStartAt(fixed, rows.x0[r], rows.y + r, &start);
    GenericRow(st, s, rows.y + r, rows.x0[r], rows.x1[r], start);
  }
}

#if defined(__SSE2__)

// --- fast spans ---

enum { kFastNormal, kFastAdd, kFastOpaque };

// (x + 128) * 257 >> 16 equals the rounded x / 255 for products of two bytes.
inline __m128i Div255(__m128i x) {
  // The largest product, 65025, still fits an unsigned 16-bit lane after the 128 is added. For 100
  // * 200 the lane holds 20128, and 20128 * 257 >> 16 is 78, the rounded value of 78.43.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

struct TFastSpan {
  const uint8_t* tex;
  int texPitch;  // in pixels
  int texW, texH;
  uint32_t texOr;     // 0xFF000000 for a texture without alpha
  uint32_t alphaMin;  // alpha test: pass when alpha >= alphaMin
};

template <bool kClamp>
inline int Wrap(int i, int size) {
  // The mask below works only for sizes that are powers of two, which ChooseFast checks before it
  // picks a wrapping span. With a size of 8, index -1 becomes 7 and index 9 becomes 1.
  if (kClamp) return i < 0 ? 0 : (i >= size ? size - 1 : i);
  return i & (size - 1);
}

template <bool kLinear, bool kClamp>
inline uint32_t FastTexel(const TFastSpan& f, int32_t u, int32_t v) {
  const uint32_t* t = reinterpret_cast<const uint32_t*>(f.tex);
  if (!kLinear) return t[size_t(Wrap<kClamp>(v >> 16, f.texH)) * f.texPitch + size_t(Wrap<kClamp>(u >> 16, f.texW))] | f.texOr;
  const int i0 = u >> 16, j0 = v >> 16;
  const int x0 = Wrap<kClamp>(i0, f.texW), x1 = Wrap<kClamp>(i0 + 1, f.texW);
  const uint32_t* r0 = t + size_t(Wrap<kClamp>(j0, f.texH)) * f.texPitch;
  const uint32_t* r1 = t + size_t(Wrap<kClamp>(j0 + 1, f.texH)) * f.texPitch;
  const int fx = (u >> 8) & 0xFF, fy = (v >> 8) & 0xFF;
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(r0[x1]), int(r0[x0])), zero);
  __m128i bottom = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(r1[x1]), int(r1[x0])), zero);
  const __m128i wx = _mm_set_epi16(short(fx), short(fx), short(fx), short(fx), short(256 - fx), short(256 - fx),
                                   short(256 - fx), short(256 - fx));
  top = _mm_mullo_epi16(top, wx);
  bottom = _mm_mullo_epi16(bottom, wx);
  top = _mm_srli_epi16(_mm_add_epi16(top, _mm_srli_si128(top, 8)), 8);
  bottom = _mm_srli_epi16(_mm_add_epi16(bottom, _mm_srli_si128(bottom, 8)), 8);
  __m128i both = _mm_unpacklo_epi64(top, bottom);
  const __m128i wy = _mm_set_epi16(short(fy), short(fy), short(fy), short(fy), short(256 - fy), short(256 - fy),
                                   short(256 - fy), short(256 - fy));
  both = _mm_mullo_epi16(both, wy);
  both = _mm_srli_epi16(_mm_add_epi16(both, _mm_srli_si128(both, 8)), 8);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(both, zero))) | f.texOr;
}

// Bilinear samples of two pixels a and b as 16-bit lanes (a in the low half), by the
// same two truncating steps as the single-texel filter.
template <bool kClamp>
inline __m128i FilterPair(const TFastSpan& f, int32_t ua, int32_t va, int32_t ub, int32_t vb) {
  const uint32_t* t = reinterpret_cast<const uint32_t*>(f.tex);
  // Fetches the two by two texels around one position, the left texel in the low 32 bits of each
  // register. The neighbours go through Wrap separately, since at the texture's edge they may lie
  // on its other side or be the same texel.
  auto quad = [&](int32_t u, int32_t v, __m128i* top, __m128i* bottom) {
    const int i0 = u >> 16, j0 = v >> 16;
    const int x0 = Wrap<kClamp>(i0, f.texW), x1 = Wrap<kClamp>(i0 + 1, f.texW);
    const uint32_t* r0 = t + size_t(Wrap<kClamp>(j0, f.texH)) * f.texPitch;
    const uint32_t* r1 = t + size_t(Wrap<kClamp>(j0 + 1, f.texH)) * f.texPitch;
    *top = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r0[x0])), _mm_cvtsi32_si128(int(r0[x1])));
    *bottom = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r1[x0])), _mm_cvtsi32_si128(int(r1[x1])));
  };
  __m128i ta, ba, tb, bb;
  quad(ua, va, &ta, &ba);
  quad(ub, vb, &tb, &bb);
  const __m128i zero = _mm_setzero_si128();
  const int fxa = (ua >> 8) & 0xFF, fya = (va >> 8) & 0xFF, fxb = (ub >> 8) & 0xFF, fyb = (vb >> 8) & 0xFF;
  // Weights: left/right texel of each pixel's pair, then top/bottom row of each pixel.
  const __m128i wxa = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fxa)), _mm_set1_epi16(short(fxa)));
  const __m128i wxb = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fxb)), _mm_set1_epi16(short(fxb)));
  // The vertical weights are laid out by pixel, a in the low half and b in the high half, because
  // the horizontal step has by then reduced each pixel to one set of four channels.
  const __m128i wy0 = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fya)), _mm_set1_epi16(short(256 - fyb)));
  const __m128i wy1 = _mm_unpacklo_epi64(_mm_set1_epi16(short(fya)), _mm_set1_epi16(short(fyb)));
  auto horizontal = [&](__m128i rowA, __m128i rowB) {
    const __m128i pa = _mm_mullo_epi16(_mm_unpacklo_epi8(rowA, zero), wxa);  // left, right of a
    const __m128i pb = _mm_mullo_epi16(_mm_unpacklo_epi8(rowB, zero), wxb);
    // Regroups the products so that the low half adds left and right of pixel a and the high half
    // those of pixel b. The two weights sum to 256, so a sum is at most 255 * 256 = 65280 and does
    // not overflow its unsigned 16-bit lane.
    return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(pa, pb), _mm_unpackhi_epi64(pa, pb)), 8);
  };
  const __m128i top = horizontal(ta, tb), bottom = horizontal(ba, bb);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wy0), _mm_mullo_epi16(bottom, wy1)), 8);
}

// Shades four source pixels (bytes) with colours c01, c23 (16-bit lanes) onto dst.
template <int kBlend, bool kTest>
inline __m128i ShadeFour(__m128i texels, __m128i c01, __m128i c23, __m128i dst, __m128i alphaMin) {
  const __m128i zero = _mm_setzero_si128();
  // The texel bytes are widened to 16 bits, multiplied by the colour and rounded back to 0 to 255.
  // This is the modulate operation, the only one the fast spans know.
  __m128i s01 = Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), c01));
  __m128i s23 = Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), c23));
  __m128i result;
  if (kBlend == kFastOpaque) {
    result = _mm_packus_epi16(s01, s23);
  } else {
    // Copies lane 3 of each pixel, its alpha, into all four of its lanes. The alpha channel is
    // thus multiplied by itself in the products below, as it is in Blend, which applies the factor
    // to every channel.
    __m128i a01 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s01, 0xFF), 0xFF);
    __m128i a23 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s23, 0xFF), 0xFF);
    __m128i p01 = Div255(_mm_mullo_epi16(s01, a01));
    __m128i p23 = Div255(_mm_mullo_epi16(s23, a23));
    if (kBlend == kFastAdd) {
      // The saturating byte addition does the work of the min with 255 in Blend.
      result = _mm_adds_epu8(dst, _mm_packus_epi16(p01, p23));
    } else {
      const __m128i k255 = _mm_set1_epi16(255);
      // The target's share is rounded by itself and then added to the source's, and the final pack
      // caps the sum at 255.
      __m128i d01 = Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(k255, a01)));
      __m128i d23 = Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(k255, a23)));
      result = _mm_packus_epi16(_mm_add_epi16(p01, d01), _mm_add_epi16(p23, d23));
    }
  }
  if (kTest) {
    // The test looks at the modulated source alpha, not at the blended result. Its value is 0 to
    // 255, so the signed comparison is exact, and a threshold of -1 lets every pixel pass.
    __m128i alpha = _mm_srli_epi32(_mm_packus_epi16(s01, s23), 24);
    __m128i pass = _mm_cmpgt_epi32(alpha, alphaMin);  // alphaMin holds the threshold - 1
    // Pixels that fail keep dst, which must therefore hold the target's real pixels even when the
    // span is opaque.
    result = _mm_or_si128(_mm_and_si128(pass, result), _mm_andnot_si128(pass, dst));
  }
  return result;
}

inline __m128i ColorLanes(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  // The intrinsic takes its highest lane first. Read from the low end the lanes are b, g, r, a for
  // each of two pixels, the order in which the bytes of a 32-bit texel unpack.
  return _mm_set_epi16(short(a), short(r), short(g), short(b), short(a), short(r), short(g), short(b));
}

inline void StoreShaded(uint32_t* dst, int count, __m128i shaded) {
  if (count == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), shaded);
  } else {
    // A tail shorter than four pixels goes through a temporary, so that the target beyond the
    // span's end is not written.
    alignas(16) uint32_t tmp[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), shaded);
    std::memcpy(dst, tmp, size_t(count) * 4);
  }
}

inline __m128i LoadTarget(const uint32_t* dst, int count) {
  if (count == 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  // Reads only the span's own pixels. The zeros in the other lanes are shaded along with them, but
  // StoreShaded drops those lanes when given the same count.
  alignas(16) uint32_t tmp[4] = {0, 0, 0, 0};
  std::memcpy(tmp, dst, size_t(count) * 4);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
}

// Bilinear filtering of four pixels whose texel quads are (a, b) over (c, d), with the
// same weights for all four.
inline __m128i Bilinear4(__m128i a, __m128i b, __m128i c, __m128i d, __m128i wx0, __m128i wx1, __m128i wy0,
                         __m128i wy1) {
  const __m128i zero = _mm_setzero_si128();
  auto lerp = [](__m128i p, __m128i q, __m128i w0, __m128i w1) {
    // As in Lerp4, the weights sum to 256, so the sum fits 16 unsigned bits and is then truncated.
    // The horizontal pass comes first and the vertical second, an order that has to stay because
    // each pass truncates.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p, w0), _mm_mullo_epi16(q, w1)), 8);
  };
  __m128i lo = lerp(lerp(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wx0, wx1),
                    lerp(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero), wx0, wx1), wy0, wy1);
  __m128i hi = lerp(lerp(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wx0, wx1),
                    lerp(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero), wx0, wx1), wy0, wy1);
  return _mm_packus_epi16(lo, hi);
}

inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Texels one per pixel along a texture row (the texture drawn at its own size): four
// neighbours load at once, and bilinear weights stay the same along the run.
template <bool kLinear>
inline __m128i RowTexels(const uint32_t* row0, const uint32_t* row1, __m128i wx0, __m128i wx1, __m128i wy0,
                         __m128i wy1) {
  if (!kLinear) return Load4(row0);
  // Filtering reads five texels of each row, the last as right neighbour of the fourth pixel. A
  // run must therefore stop one texel before the row's end.
  return Bilinear4(Load4(row0), Load4(row0 + 1), Load4(row1), Load4(row1 + 1), wx0, wx1, wy0, wy1);
}

#if defined(QO_HAVE_AVX2_PATH)
// Flat-colour textured spans with 256-bit or 512-bit integer vectors, each set compiled
// in a region and namespace of its own with internal linkage only, so that nothing
// compiled for a wider set is shared with callers that lack it.
QO_WIDER_BEGIN("avx2")
namespace avx2 {

// One row to a vector of 8 pixels.
using V = __m256i;
using M = __m256i;  // lanes of all ones or all zeros
// This and the small functions below are the vocabulary of the row code included further down. The
// AVX-512 namespaces include the same row code after vector definitions of their own, so a change
// of meaning here has to be matched there.
constexpr int kRows = 1;
inline V Set32(int x) { return _mm256_set1_epi32(x); }
inline V Set16(int x) { return _mm256_set1_epi16(short(x)); }
inline V Repeat128(__m128i x) { return _mm256_broadcastsi128_si256(x); }
inline V LaneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
inline V RowStarts(const int32_t* s) { return Set32(s[0]); }
inline V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
inline V Mul32(V a, V b) { return _mm256_mullo_epi32(a, b); }
inline V Min32(V a, V b) { return _mm256_min_epi32(a, b); }
inline V Max32(V a, V b) { return _mm256_max_epi32(a, b); }
template <int kBits>
inline V Srai32(V a) { return _mm256_srai_epi32(a, kBits); }
template <int kBits>
inline V Srl32(V a) { return _mm256_srli_epi32(a, kBits); }
template <int kBits>
inline V Sll32(V a) { return _mm256_slli_epi32(a, kBits); }
inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
inline V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
inline V MulHi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
inline V MinU16(V a, V b) { return _mm256_min_epu16(a, b); }
template <int kBits>
inline V Srl16(V a) { return _mm256_srli_epi16(a, kBits); }
template <int kBits>
inline V Sll16(V a) { return _mm256_slli_epi16(a, kBits); }
inline V AddSatU8(V a, V b) { return _mm256_adds_epu8(a, b); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
inline V Shuffle8(V a, V pattern) { return _mm256_shuffle_epi8(a, pattern); }
inline M Gt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
// The blend looks at the top bit of each byte, so m has to be a full mask of ones or zeros in
// every lane, as Gt32 makes it.
inline V Select(M m, V a, V b) { return _mm256_blendv_epi8(a, b, m); }  // b where m is set
inline V ZeroWhere(M m, V a) { return _mm256_andnot_si256(m, a); }
inline bool AllZero(V a) { return _mm256_testz_si256(a, a) != 0; }

inline V Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
// A lane is set when its index is below count: a count of 3 sets lanes 0, 1 and 2.
inline M LaneMask(int count) { return Gt32(Set32(count), LaneIndex()); }
// Runs of kLanes pixels along a row, for the texture at its own size.
constexpr int kLanes = 8;
inline V LoadLanes(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline V Permute(V a, V index) { return _mm256_permutevar8x32_epi32(a, index); }
inline V LoadPart(const uint32_t* p, int count) {
  // The masked load does not touch memory for the lanes left out, so a short count may end right
  // at the end of a buffer.
  return count == kLanes ? Load8(p) : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), LaneMask(count));
}
inline void StorePart(uint32_t* p, int count, V v) {
  if (count == kLanes) _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
  else _mm256_maskstore_epi32(reinterpret_cast<int*>(p), LaneMask(count), v);
}
inline V Gather32(const int* base, V at, const int*) { return _mm256_i32gather_epi32(base, at, 4); }
// The two 32-bit halves of the 64-bit element at base + at * kScale bytes, for each lane.
template <int kScale>
inline void GatherPairs(const long long* base, V at, const int*, V* first, V* second) {
  // Pixels 0, 1, 4, 5 in one gather and 2, 3, 6, 7 in the other, so that taking the
  // even and odd texels of both (per 128-bit half) gives pixels 0 to 7 in order.
  const V order = _mm256_permutevar8x32_epi32(at, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  const __m256 t0 = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(order), kScale));
  const __m256 t1 = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(order, 1), kScale));
  *first = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)));
  *second = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)));
}
// A row's target pixels: a short end with room after it in the clip rectangle is loaded
// and stored whole, the pixels past the end written back as read (masked moves are slow).
inline V LoadTarget(uint32_t* const* p, const int* count, const int* room) {
  if (count[0] == 8 || room[0] >= 8) return Load8(p[0]);
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(p[0]), LaneMask(count[0]));
}
inline void StoreTarget(uint32_t* const* p, const int* count, const int* room, V target, V value) {
  // Full rows need no mask. The second case writes eight pixels but takes those past count from
  // target, which must be what LoadTarget returned for the same row.
  if (count[0] == 8) _mm256_storeu_si256(reinterpret_cast<V*>(p[0]), value);
  else if (room[0] >= 8) _mm256_storeu_si256(reinterpret_cast<V*>(p[0]), Select(LaneMask(count[0]), target, value));
  else _mm256_maskstore_epi32(reinterpret_cast<int*>(p[0]), LaneMask(count[0]), value);
}

#include "platform/ddraw/spanrows.inc"

}  // namespace avx2
QO_WIDER_END

QO_WIDER_BEGIN("avx512f,avx512bw,avx512vl")
namespace avx512 {

#include "platform/ddraw/spanvectors512.inc"
#include "platform/ddraw/spanrows.inc"

}  // namespace avx512
QO_WIDER_END

// The same with byte permutes: the alphas (and greys) of a narrow one-colour or grey
// texture are looked up in registers rather than gathered from memory.
QO_WIDER_BEGIN("avx512f,avx512bw,avx512vl,avx512vbmi")
namespace avx512bytes {

#include "platform/ddraw/spanvectors512.inc"
#include "platform/ddraw/spanrows.inc"
#include "platform/ddraw/spantables.inc"

}  // namespace avx512bytes
QO_WIDER_END

// The processor's widest vectors, as far as the limit set for tests allows.
std::atomic<int> gWidestLimit{int(TQoSpanVectors::k512Bytes)};
// The processor is asked once, while the limit is read at each call, so lowering it takes effect
// on later draws. Relaxed order is enough because no other data is published through the limit.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && gWidestLimit.load(std::memory_order_relaxed) >= int(TQoSpanVectors::k256);
}
bool HasAvx512() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return has && gWidestLimit.load(std::memory_order_relaxed) >= int(TQoSpanVectors::k512);
}
bool HasAvx512Bytes() {
  static const bool has = __builtin_cpu_supports("avx512vbmi");
  // The byte permutes are compiled together with the other AVX-512 sets, so all of them have to be
  // present, not this one alone.
  return has && HasAvx512() && gWidestLimit.load(std::memory_order_relaxed) >= int(TQoSpanVectors::k512Bytes);
}
#endif

// Rows of one triangle or quad in a fast state; the texture, colour and alpha test are
// set up once for the batch.
template <int kBlend, bool kTextured, bool kLinear, bool kClamp, bool kFlat, bool kTest>
void FastSpan(const TQoRasterState& st, const TQoTriangleSetup&, const TQoFixedSetup& fixed, const TQoRows& rows) {
  // A batch goes to the widest code that takes it: whole columns for a rectangle at the texture's
  // own size, then rows with gathered texels, both for flat textured draws only. What is left runs
  // through the 128-bit loop at the end, a row at a time.
  TFastSpan f;
  f.tex = st.texture.pixels;
  f.texPitch = st.texture.pitch / 4;
  f.texW = st.texture.width;
  f.texH = st.texture.height;
  // A texture without alpha counts as opaque: setting the top byte of each texel gives it an alpha
  // of 255, whatever that byte holds in memory.
  f.texOr = st.texture.layout.HasAlpha() ? 0u : 0xFF000000u;
  f.alphaMin = st.alphaRef;
  // Pass when alpha > alphaMin: ">= ref" tests against ref - 1, "> ref" against ref.
  const int ref = int(f.alphaMin & 0xFF);
  // With a reference of 128, greater-or-equal compares against 127 and greater against 128, so one
  // signed comparison serves both.
  const int alphaMinValue = st.alphaFunc == D3DCMP_GREATER ? ref : ref - 1;
  const __m128i alphaMin = _mm_set1_epi32(alphaMinValue);
  // A flat colour is the same at every pixel of the triangle.
  const uint16_t flat[4] = {uint16_t(TSpanStepper::Lane(fixed.at.c[0])), uint16_t(TSpanStepper::Lane(fixed.at.c[1])),
                            uint16_t(TSpanStepper::Lane(fixed.at.c[2])), uint16_t(TSpanStepper::Lane(fixed.at.c[3]))};
  const __m128i flatColor = ColorLanes(flat[0], flat[1], flat[2], flat[3]);
#if defined(QO_HAVE_AVX2_PATH)
  const bool wide = kTextured && kFlat && HasAvx2();
  // A du of 65536 is exactly one texel per pixel and a dv of 0 keeps to one texture row. For
  // several rows, each must also move straight down by one texel. The filter weights are then the
  // same over the whole rectangle.
  if (wide && fixed.at.du == 65536 && fixed.at.dv == 0 && (rows.count == 1 || (fixed.rowU == 0 && fixed.rowV == 65536))) {
    // A rectangle of rows at the texture's own size goes down in columns.
    bool same = true;
    // The columns need every row to start and end at the same pixels. Rows of differing width,
    // such as a triangle's, go on to the code below.
    for (int r = 1; r < rows.count && same; ++r) same = rows.x0[r] == rows.x0[0] && rows.x1[r] == rows.x1[0];
    TQoSpanStart first;
    QoSpanStartAt(fixed, rows.x0[0], rows.y, &first);
    uint32_t* const dst = reinterpret_cast<uint32_t*>(st.target + size_t(rows.y) * st.targetPitch) + rows.x0[0];
    const uint32_t* const tex = reinterpret_cast<const uint32_t*>(f.tex);
    // Whole-texel steps leave the fractions alone, so the integer texel and the weights of the
    // first pixel are enough to describe the entire rectangle.
    const int n = rows.x1[0] - rows.x0[0], fu = first.u >> 16, fv = first.v >> 16;
    const int fx = (first.u >> 8) & 0xFF, fy = (first.v >> 8) & 0xFF;
    // The widest columns first; a texture narrower than them takes the next.
    if (same && ((HasAvx512() && avx512::Strips<kBlend, kLinear, kTest>(dst, st.targetPitch / 4, rows.count, n, tex,
                                                                        f.texPitch, f.texW, f.texH, kClamp, fu, fv,
                                                                        flat, fx, fy, f.texOr, alphaMinValue)) ||
                 avx2::Strips<kBlend, kLinear, kTest>(dst, st.targetPitch / 4, rows.count, n, tex, f.texPitch, f.texW,
                                                      f.texH, kClamp, fu, fv, flat, fx, fy, f.texOr, alphaMinValue)))
      return;
  }
#endif
#if defined(QO_HAVE_AVX2_PATH)
  if (wide && HasAvx512()) {
    if constexpr (kLinear && kClamp) {
      // The table lookup is tried only for a filtered, clamped texture that carries alphaRows; the
      // other textures have their texels gathered.
      if (st.texture.alphaRows && HasAvx512Bytes()) {
        avx512bytes::TableRows<kBlend, kTest>(st, fixed, rows, flat, alphaMinValue);
        return;
      }
    }
    avx512::GatherRows<kBlend, kLinear, kTest, kClamp>(st, fixed, rows, flat, f.texOr, alphaMinValue);
    return;
  }
  if (wide) {
    avx2::GatherRows<kBlend, kLinear, kTest, kClamp>(st, fixed, rows, flat, f.texOr, alphaMinValue);
    return;
  }
#endif
  for (int r = 0; r < rows.count; ++r) {
  const int y = rows.y + r, x0 = rows.x0[r];
  TQoSpanStart start;
  QoSpanStartAt(fixed, x0, y, &start);
  int32_t u = start.u, v = start.v;
  const int32_t du = start.du, dv = start.dv;
  const int32_t* c = start.c;
  const int32_t* dc = start.dc;
  uint32_t* const dstRow = reinterpret_cast<uint32_t*>(st.target + size_t(y) * st.targetPitch) + x0;
  const int n = rows.x1[r] - x0;

  // Pixels [k0, k1) of the span, texels fetched one by one.
  auto gather = [&](int k0, int k1) {
    if (k0 >= k1) return;
    // Handles the ends of a row that the straight run further down leaves out because some texels
    // lie beyond the texture's edge. Only the column index still varies, so both texture rows and
    // the weights are set up once.
    if (kTextured && kFlat && kClamp && du == 65536 && dv == 0) {
      // Along a texture row at its own size near the texture's edges: the indices clamp,
      // the filter weights stay the same.
      const uint32_t* t = reinterpret_cast<const uint32_t*>(f.tex);
      const uint32_t* r0 = t + size_t(Wrap<true>(v >> 16, f.texH)) * f.texPitch;
      const uint32_t* r1 = t + size_t(Wrap<true>((v >> 16) + 1, f.texH)) * f.texPitch;
      const int fx = (u >> 8) & 0xFF, fy = (v >> 8) & 0xFF;
      const __m128i wx0 = _mm_set1_epi16(short(256 - fx)), wx1 = _mm_set1_epi16(short(fx));
      const __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
      const __m128i texOr = _mm_set1_epi32(int(f.texOr));
      for (int k = k0; k < k1; k += 4) {
        const int count = std::min(4, k1 - k);
        // Holds five columns for four pixels, upper row first and lower row second: the fifth is
        // the right neighbour of the last pixel.
        alignas(16) uint32_t a[5][2];
        for (int i = 0; i < 5; ++i) {
          // Stops at count rather than count - 1, since the last pixel still needs its right
          // neighbour. For a tail of two pixels the offsets are 0, 1, 2, 2, 2.
          const int x = Wrap<true>((u >> 16) + k + std::min(i, count), f.texW);
          a[i][0] = r0[x];
          a[i][1] = r1[x];
        }
        auto vec = [&](int from, int row) {
          return _mm_setr_epi32(int(a[from][row]), int(a[from + 1][row]), int(a[from + 2][row]), int(a[from + 3][row]));
        };
        __m128i texels;
        if (kLinear) {
          const __m128i zero = _mm_setzero_si128();
          auto lerp = [](__m128i p, __m128i q, __m128i w0, __m128i w1) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p, w0), _mm_mullo_epi16(q, w1)), 8);
          };
          // p holds the left texels and q the right ones, the same columns shifted by one, for the
          // upper row (0) and the lower row (1).
          const __m128i p0 = vec(0, 0), q0 = vec(1, 0), p1 = vec(0, 1), q1 = vec(1, 1);
          __m128i lo = lerp(lerp(_mm_unpacklo_epi8(p0, zero), _mm_unpacklo_epi8(q0, zero), wx0, wx1),
                            lerp(_mm_unpacklo_epi8(p1, zero), _mm_unpacklo_epi8(q1, zero), wx0, wx1), wy0, wy1);
          __m128i hi = lerp(lerp(_mm_unpackhi_epi8(p0, zero), _mm_unpackhi_epi8(q0, zero), wx0, wx1),
                            lerp(_mm_unpackhi_epi8(p1, zero), _mm_unpackhi_epi8(q1, zero), wx0, wx1), wy0, wy1);
          texels = _mm_or_si128(_mm_packus_epi16(lo, hi), texOr);
        } else {
          texels = _mm_or_si128(vec(0, 0), texOr);
        }
        uint32_t* dst = dstRow + k;
        StoreShaded(dst, count, ShadeFour<kBlend, kTest>(texels, flatColor, flatColor, LoadTarget(dst, count), alphaMin));
      }
      return;
    }
    int32_t gu = u + k0 * du, gv = v + k0 * dv;
    for (int k = k0; k < k1; k += 4) {
      const int count = std::min(4, k1 - k);
      // All ones is a white, opaque texel: without a texture the modulation then returns the
      // vertex colour itself.
      __m128i texels = _mm_set1_epi32(-1);
      if (kTextured) {
        if (kLinear) {
          // Filtered two pixels per register; pixels past the end repeat the last one.
          const int32_t last = count - 1;
          // For a tail of two pixels, last is 1 and the four samples are at steps 0, 1, 1, 1. The
          // repeats fill the register and are not stored.
          texels = _mm_packus_epi16(FilterPair<kClamp>(f, gu, gv, gu + std::min(1, last) * du, gv + std::min(1, last) * dv),
                                    FilterPair<kClamp>(f, gu + std::min(2, last) * du, gv + std::min(2, last) * dv,
                                                       gu + last * du, gv + last * dv));
          texels = _mm_or_si128(texels, _mm_set1_epi32(int(f.texOr)));
        } else {
          // Gathered in registers: a store and a wide reload would stall on forwarding.
          uint32_t t0 = FastTexel<kLinear, kClamp>(f, gu, gv), t1 = t0, t2 = t0, t3 = t0;
          if (count > 1) t1 = FastTexel<kLinear, kClamp>(f, gu + du, gv + dv);
          if (count > 2) t2 = FastTexel<kLinear, kClamp>(f, gu + 2 * du, gv + 2 * dv);
          if (count > 3) t3 = FastTexel<kLinear, kClamp>(f, gu + 3 * du, gv + 3 * dv);
          texels = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t0)), _mm_cvtsi32_si128(int(t1))),
                                      _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t2)), _mm_cvtsi32_si128(int(t3))));
        }
        gu += count * du;
        gv += count * dv;
      }
      __m128i c01 = flatColor, c23 = flatColor;
      if (!kFlat) {
        uint32_t lanes[4][4];
        // Each pixel's colour is computed from the row's start by multiplication, which gives the
        // same integers as the stepwise additions of the general span. Past the end the last
        // pixel's colour is repeated.
        for (int i = 0; i < 4; ++i)
          for (int ch = 0; ch < 4; ++ch) lanes[i][ch] = TSpanStepper::Lane(c[ch] + (k + std::min(i, count - 1)) * dc[ch]);
        c01 = _mm_set_epi16(short(lanes[1][3]), short(lanes[1][2]), short(lanes[1][1]), short(lanes[1][0]),
                            short(lanes[0][3]), short(lanes[0][2]), short(lanes[0][1]), short(lanes[0][0]));
        c23 = _mm_set_epi16(short(lanes[3][3]), short(lanes[3][2]), short(lanes[3][1]), short(lanes[3][0]),
                            short(lanes[2][3]), short(lanes[2][2]), short(lanes[2][1]), short(lanes[2][0]));
      }
      uint32_t* dst = dstRow + k;
      StoreShaded(dst, count, ShadeFour<kBlend, kTest>(texels, c01, c23, LoadTarget(dst, count), alphaMin));
    }
  };

  int runStart = 0, runEnd = 0;
  if (kTextured && kFlat && dv == 0 && du == 65536) {
    // Pixels whose texels (and right neighbours when filtering) lie inside the texture.
    const int first = u >> 16;
    // A span that starts three texels left of the texture has first = -3, so its run begins at
    // pixel 3 and gather draws the pixels before it.
    runStart = std::max(0, -first);
    // With a texture 64 wide, filtering and first = 10, the run may cover 64 - 1 - 10 = 53 pixels
    // if the span is that long. It is then cut to 52, a multiple of four, and the rest falls to
    // gather.
    runEnd = std::min(n, f.texW - (kLinear ? 1 : 0) - first);
    // Also catches a span wholly outside the texture, where the end lies before the start: the run
    // becomes empty and gather draws the whole row.
    if (runEnd - runStart < 4) runStart = runEnd = 0;
    else runEnd = runStart + ((runEnd - runStart) & ~3);
  }
  if (runStart < runEnd) {
    gather(0, runStart);
    const int fx = (u >> 8) & 0xFF, fy = (v >> 8) & 0xFF;
    const __m128i wx0 = _mm_set1_epi16(short(256 - fx)), wx1 = _mm_set1_epi16(short(fx));
    const __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
    const __m128i texOr = _mm_set1_epi32(int(f.texOr));
    const uint32_t* t = reinterpret_cast<const uint32_t*>(f.tex);
    const int first = u >> 16;
    // The pointer is moved by first so that row0 + k is the left texel of pixel k. Only the row
    // index needs wrapping, as the run's limits keep the columns inside.
    const uint32_t* row0 = t + size_t(Wrap<kClamp>(v >> 16, f.texH)) * f.texPitch + first;
    const uint32_t* row1 = t + size_t(Wrap<kClamp>((v >> 16) + 1, f.texH)) * f.texPitch + first;
    int k = runStart;
    for (; k < runEnd; k += 4) {
      __m128i texels = _mm_or_si128(RowTexels<kLinear>(row0 + k, row1 + k, wx0, wx1, wy0, wy1), texOr);
      uint32_t* dst = dstRow + k;
      // The run's length is a multiple of four, so whole vectors are loaded and stored without a
      // temporary.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                       ShadeFour<kBlend, kTest>(texels, flatColor, flatColor,
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst)), alphaMin));
    }
    gather(runEnd, n);
  } else {
    gather(0, n);
  }
  }
}

template <int kBlend, bool kTextured, bool kLinear, bool kClamp, bool kFlat>
TQoSpanFunc PickTest(bool test) {
  // The Pick functions turn runtime flags into template arguments one or more at a time, so each
  // combination gets a span without those branches inside its loops.
  return test ? &FastSpan<kBlend, kTextured, kLinear, kClamp, kFlat, true>
              : &FastSpan<kBlend, kTextured, kLinear, kClamp, kFlat, false>;
}
template <int kBlend, bool kTextured, bool kLinear, bool kClamp>
TQoSpanFunc PickFlat(bool flat, bool test) {
  return flat ? PickTest<kBlend, kTextured, kLinear, kClamp, true>(test)
              : PickTest<kBlend, kTextured, kLinear, kClamp, false>(test);
}
template <int kBlend>
TQoSpanFunc PickTexture(bool textured, bool linear, bool clamp, bool flat, bool test) {
  // Without a texture the filter and address mode have no effect. Fixing them here avoids
  // compiling spans that would differ only in unused arguments.
  if (!textured) return PickFlat<kBlend, false, false, true>(flat, test);
  if (linear) return clamp ? PickFlat<kBlend, true, true, true>(flat, test) : PickFlat<kBlend, true, true, false>(flat, test);
  return clamp ? PickFlat<kBlend, true, false, true>(flat, test) : PickFlat<kBlend, true, false, false>(flat, test);
}

bool IsModulateOfTextureAndDiffuse(uint32_t op, uint32_t a1, uint32_t a2) {
  // At the first stage the current colour is the diffuse one, as in StageArg. The exact
  // comparisons also turn away arguments with a complement or alpha-replicate flag, which the fast
  // spans do not apply.
  auto isDiffuse = [](uint32_t a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
  return op == D3DTOP_MODULATE && ((a1 == D3DTA_TEXTURE && isDiffuse(a2)) || (a2 == D3DTA_TEXTURE && isDiffuse(a1)));
}

// Returns null whenever a state needs something the fast spans leave out, and QoChooseSpan then
// takes the general one. A feature added to GenericRow needs a check here too, or fast draws would
// silently ignore it.
TQoSpanFunc ChooseFast(const TQoRasterState& st, const TQoTriangleSetup& s) {
  if (!st.targetLayout.IsArgb32() || s.perspective || st.specular) return nullptr;
  // A depth buffer that is neither tested nor written does not matter and still allows a fast
  // span.
  if (st.depth && (st.zTest || st.zWrite)) return nullptr;
  if (!IsModulateOfTextureAndDiffuse(st.colorOp, st.colorArg1, st.colorArg2) ||
      !IsModulateOfTextureAndDiffuse(st.alphaOp, st.alphaArg1, st.alphaArg2))
    return nullptr;
  bool clamp = true;
  if (st.textured) {
    const TQoRasterTexture& t = st.texture;
    // The fast spans index texels as 32-bit words, so the pitch has to be a whole number of
    // pixels. They also have a single clamp-or-wrap switch, so both directions must use the same
    // mode.
    if (!t.layout.IsArgb32() || t.pitch % 4 != 0 || st.addressU != st.addressV) return nullptr;
    if (st.addressU == D3DTADDRESS_WRAP) {
      // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32
      // and goes to the general span.
      if ((t.width & (t.width - 1)) != 0 || (t.height & (t.height - 1)) != 0) return nullptr;
      clamp = false;
    } else if (st.addressU != D3DTADDRESS_CLAMP) {
      return nullptr;
    }
  }
  bool test = false;
  if (st.alphaTest) {
    // Greater-or-equal to 0 holds for every alpha, so the test is left out. Comparisons other than
    // these three go to the general span.
    if (st.alphaFunc == D3DCMP_GREATEREQUAL) test = (st.alphaRef & 0xFF) > 0;
    else if (st.alphaFunc == D3DCMP_GREATER) test = true;
    else if (st.alphaFunc != D3DCMP_ALWAYS) return nullptr;
    if (st.alphaFunc == D3DCMP_GREATER && (st.alphaRef & 0xFF) == 255) return nullptr;
  }
  int mode;
  if (!st.blend) mode = kFastOpaque;
  else if (st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA) mode = kFastNormal;
  else if (st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_ONE) mode = kFastAdd;
  else return nullptr;
  // With the threshold test, pixels below it keep the target; for the two blends an
  // alpha of 0 changes nothing anyway, so ">= 1" needs no test.
  if (test && mode != kFastOpaque && st.alphaFunc == D3DCMP_GREATEREQUAL && (st.alphaRef & 0xFF) <= 1) test = false;
  // The linear flag can be set on an untextured triangle, where there is nothing to filter.
  const bool linear = st.textured && s.linear;
  switch (mode) {
    case kFastNormal: return PickTexture<kFastNormal>(st.textured, linear, clamp, s.flatColor, test);
    case kFastAdd: return PickTexture<kFastAdd>(st.textured, linear, clamp, s.flatColor, test);
    default: return PickTexture<kFastOpaque>(st.textured, linear, clamp, s.flatColor, test);
  }
}

#endif

}  // namespace

void QoSetupFixed(const TQoRasterState& st, const TQoTriangleSetup& s, TQoFixedSetup* out) {
  // The reference pixel is the one nearest the first vertex: values stay in range there.
  constexpr float kFar = 1 << 20;
  // The origin is clamped before it is rounded, because a vertex may lie far off screen and its
  // position must still fit the integer.
  out->refX = int32_t(std::lrint(std::clamp(s.originX, -kFar, kFar)));
  out->refY = int32_t(std::lrint(std::clamp(s.originY, -kFar, kFar)));
  const float fx = float(out->refX), fy = float(out->refY);
  const float w = float(st.texture.width), h = float(st.texture.height), half = s.linear ? 0.5f : 0.0f;
  TQoSpanStart& at = out->at;
  // Texture coordinates become texels here, less half a texel when filtering. At 0.5 on a texture
  // 64 wide this gives 31.5, an equal mix of texels 31 and 32.
  at.u = ToFixed(s.attr[kAttrU].At(fx, fy, s.originX, s.originY) * w - half);
  at.v = ToFixed(s.attr[kAttrV].At(fx, fy, s.originX, s.originY) * h - half);
  at.du = ToFixed(s.attr[kAttrU].dx * w);
  at.dv = ToFixed(s.attr[kAttrV].dx * h);
  // at.du and at.dv are the change for one pixel to the right, rowU and rowV the change for one
  // row down.
  out->rowU = ToFixed(s.attr[kAttrU].dy * w);
  out->rowV = ToFixed(s.attr[kAttrV].dy * h);
  for (int i = 0; i < 4; ++i) {
    const TQoPlane& p = s.attr[kAttrDiffuse + i];
    const float value = s.flatColor ? std::clamp(s.flat[kAttrDiffuse + i], 0.0f, 255.0f) : p.At(fx, fy, s.originX, s.originY);
    // The half makes the later truncation round: 99.6 becomes 100.1 and reads as 100. Limiting the
    // value to 4096 either way leaves ample room in 16.16 fixed point, which ends near 32768.
    at.c[i] = ToFixed(std::clamp(value, -4096.0f, 4096.0f) + 0.5f);
    // A flat colour has no slope in either direction, so every pixel and row reads the same
    // clamped value.
    at.dc[i] = s.flatColor ? 0 : ToFixed(p.dx);
    out->rowC[i] = s.flatColor ? 0 : ToFixed(p.dy);
  }
}

void QoLimitSpanVectors(TQoSpanVectors widest) {
#if defined(QO_HAVE_AVX2_PATH)
  gWidestLimit.store(int(widest), std::memory_order_relaxed);
#else
  (void)widest;
#endif
}

TQoSpanVectors QoSpanVectors() {
#if defined(QO_HAVE_AVX2_PATH)
  // Asked from the widest down, because a processor with a wider set passes the narrower checks as
  // well.
  if (HasAvx512Bytes()) return TQoSpanVectors::k512Bytes;
  if (HasAvx512()) return TQoSpanVectors::k512;
  if (HasAvx2()) return TQoSpanVectors::k256;
#endif
  return TQoSpanVectors::k128;
}

TQoSpanFunc QoChooseSpan(const TQoRasterState& st, const TQoTriangleSetup& s) {
#if defined(__SSE2__)
  if (TQoSpanFunc fast = ChooseFast(st, s)) return fast;
#endif
  // The general span takes any state, so the caller always gets a function it can call.
  return &GenericSpan;
}
