// The software rasteriser: triangles, lines and points in screen space, shaded with
// texture stage 0, alpha test, depth test and blending into a surface in memory.
// Pixel centres are on integer coordinates; edges follow the top-left fill rule;
// everything is clipped to the clip rectangle (the viewport within the target).
#pragma once

#include <cstdint>

#include "platform/ddraw/pixelformat.h"

// Attributes carried by a vertex: diffuse b, g, r, a and specular b, g, r (0..255),
// then the texture coordinates u, v.
enum : int {
  kAttrDiffuse = 0,
  kAttrSpecular = 4,
  kAttrU = 7,
  kAttrV = 8,
  kAttrCount = 9
};

struct TQoRasterVertex {
  float x, y, z, rhw;
  float attr[kAttrCount];
};

struct TQoRasterTexture {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes
  TQoPixelLayout layout;
  // For a texture of one colour (quadColor) whose alpha varies, when a draw has them
  // made (TQoAlphaQuads): entry y * (width - 1) + x holds the alphas of texels (x, y),
  // (x + 1, y), (x, y + 1) and (x + 1, y + 1) in its bytes, low to high. Null otherwise.
  const uint32_t* alphaQuads = nullptr;
  uint32_t quadColor = 0;
  // For a texture whose texels are grey (blue, green and red equal), when a draw has them
  // made: entry y * (width - 1) + x holds the alphas of the same four texels in its low
  // 32 bits and their greys in its high 32 bits. Null otherwise.
  const uint64_t* greyQuads = nullptr;
  // With alphaQuads or greyQuads, for a texture at most 32 texels wide or of at most 256
  // texels: its alphas, and with greyQuads its greys, a byte a texel, followed by 256 bytes
  // of 0 so that 256 bytes from the start of any row can be read. A texture of at most 256
  // texels has them in rows of its width (entry y * width + x); a larger one in rows of
  // width + 2 with a border: entry (y + 1) * (width + 2) + x + 1 holds texel (x, y) for x
  // from -1 to width and y from -1 to height, outside the texture the texel that clamping
  // gives. Null otherwise.
  const uint8_t* alphaRows = nullptr;
  const uint8_t* greyRows = nullptr;
};

// Everything a draw needs, resolved from the device state once per call.
struct TQoRasterState {
  uint8_t* target = nullptr;
  int targetPitch = 0;
  TQoPixelLayout targetLayout;
  uint8_t* depth = nullptr;
  int depthPitch = 0;
  uint32_t depthBytes = 0;
  uint32_t depthMax = 0;
  int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;

  bool textured = false;  // a texture is bound (otherwise it reads as opaque white)
  TQoRasterTexture texture;
  bool magLinear = false;
  bool minLinear = false;
  uint32_t addressU = 1, addressV = 1;  // D3DTADDRESS_*

  uint32_t colorOp = 4, colorArg1 = 2, colorArg2 = 1;
  uint32_t alphaOp = 2, alphaArg1 = 2, alphaArg2 = 1;
  uint32_t textureFactor = 0xFFFFFFFFu;

  bool blend = false;
  uint32_t srcBlend = 2, destBlend = 1;  // D3DBLEND_*
  bool alphaTest = false;
  uint32_t alphaFunc = 8;  // D3DCMP_*
  uint32_t alphaRef = 0;
  bool zTest = false;
  uint32_t zFunc = 4;
  bool zWrite = false;
  bool gouraud = true;
  bool specular = false;
  uint32_t cullMode = 1;  // D3DCULL_*
};

// a * b / 255, correctly rounded, for bytes.
inline uint32_t QoMul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

void QoRasterTriangle(const TQoRasterState& state, const TQoRasterVertex& a, const TQoRasterVertex& b,
                      const TQoRasterVertex& c);
// A quad's set-up, made once and read by every band that draws some of its rows.
struct TQoQuadPlan;
// Sets up the triangles (a, b, c) and (a, c, d) to be drawn at once: true when they form
// a convex quad with attributes that are affine over it (rectangles, turned or scaled,
// and parallelograms), whose drawing gives the same pixels as the two triangles. A quad
// with nothing to draw within the state's clip rectangle (culled, no pixel centre there)
// plans as empty.
bool QoPlanQuad(const TQoRasterState& state, const TQoRasterVertex& a, const TQoRasterVertex& b,
                const TQoRasterVertex& c, const TQoRasterVertex& d, TQoQuadPlan* out);
// Draws the rows of a planned quad that lie within the state's clip rectangle; the
// state must shade as the one it was planned with.
void QoDrawQuadPlan(const TQoRasterState& state, const TQoQuadPlan& plan);
void QoRasterLine(const TQoRasterState& state, const TQoRasterVertex& a, const TQoRasterVertex& b);
void QoRasterPoint(const TQoRasterState& state, const TQoRasterVertex& a);

// --- inside the rasteriser: spans ---

// Plane equations of one triangle: attribute value at pixel centre (x, y) is
// base + (x - originX) * dx + (y - originY) * dy. With perspective the colour and texture
// attributes (and rhw, kept in `rhw`) are divided by w before interpolation.
struct TQoPlane {
  float base, dx, dy;
  float At(float x, float y, float ox, float oy) const { return base + (x - ox) * dx + (y - oy) * dy; }
};
struct TQoTriangleSetup {
  float originX, originY;
  TQoPlane z, rhw;
  TQoPlane attr[kAttrCount];
  bool perspective;
  bool flatColor;       // diffuse (and specular) are the same over the triangle
  bool linear;          // bilinear texture filtering for this triangle
  float flat[kAttrCount];
};

// Texture coordinates (texel units) and colours of a span's first pixel and their steps
// per pixel, in 16.16 fixed point. Every span function starts from these, so all paths
// give the same bytes.
struct TQoSpanStart {
  int32_t u, v, du, dv;
  int32_t c[4], dc[4];
};

// The fixed-point values of a triangle or quad, set up once: the values at a reference
// pixel and their steps per column and per row. A pixel's values follow from them in
// integer arithmetic alone, so they do not depend on how the rows are clipped or banded.
struct TQoFixedSetup {
  int32_t refX, refY;
  TQoSpanStart at;  // at the reference pixel, with the steps per column
  int32_t rowU, rowV, rowC[4];
};
void QoSetupFixed(const TQoRasterState& state, const TQoTriangleSetup& setup, TQoFixedSetup* out);
inline void QoSpanStartAt(const TQoFixedSetup& f, int x, int y, TQoSpanStart* out) {
  const int64_t dx = int64_t(x) - f.refX, dy = int64_t(y) - f.refY;
  *out = f.at;
  // Wrapping to 32 bits on purpose: the same for every path.
  out->u = int32_t(uint32_t(int64_t(f.at.u) + dx * f.at.du + dy * f.rowU));
  out->v = int32_t(uint32_t(int64_t(f.at.v) + dx * f.at.dv + dy * f.rowV));
  for (int i = 0; i < 4; ++i) out->c[i] = int32_t(uint32_t(int64_t(f.at.c[i]) + dx * f.at.dc[i] + dy * f.rowC[i]));
}

// Rows handed to a span function at once: row y + i covers pixels [x0[i], x1[i]).
constexpr int kQoRowBatch = 64;
struct TQoRows {
  int y = 0, count = 0;
  int32_t x0[kQoRowBatch], x1[kQoRowBatch];
};

// Shades the rows of a batch.
typedef void (*TQoSpanFunc)(const TQoRasterState& state, const TQoTriangleSetup& setup, const TQoFixedSetup& fixed,
                            const TQoRows& rows);
// Chooses the span function for the state and triangle (fast paths for common states).
TQoSpanFunc QoChooseSpan(const TQoRasterState& state, const TQoTriangleSetup& setup);

// Vector widths of the fast spans. They use the widest the processor has, up to a limit
// that tests lower to compare each narrower path with the general pipeline too. The last
// is 512-bit vectors with byte permutes (small tables looked up in registers).
enum class TQoSpanVectors { k128, k256, k512, k512Bytes };
void QoLimitSpanVectors(TQoSpanVectors widest);
// The widest in use: the processor's, within the limit.
TQoSpanVectors QoSpanVectors();

struct TQoQuadPlan {
  bool empty = true;
  bool clockwise = false;
  int top = 0, bottom = 0;  // rows whose centres it covers, before clipping
  int64_t x[4], y[4];       // corners in sub-pixel steps
  TQoTriangleSetup setup;
  TQoFixedSetup fixed;
  TQoSpanFunc span = nullptr;
};
