// Pixel tests of the software device: blend factors, texel-exact mapping, the fill
// rule, clipping, depth, alpha test, indices, and fast spans against the general path.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <sched.h>
#include <thread>

#include "ddfixture.h"
#include "platform/ddraw/alphaquads.h"
#include "platform/ddraw/raster.h"
#include "platform/ddraw/rasterbands.h"
#include "platform/ddraw/rastersums.h"

namespace {

uint32_t Channel(uint32_t c, int s) { return (c >> s) & 0xFF; }

uint32_t Factor(DWORD f, uint32_t src, uint32_t dst, int s) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return Channel(src, s);
    case D3DBLEND_INVSRCCOLOR: return 255 - Channel(src, s);
    case D3DBLEND_SRCALPHA: return src >> 24;
    case D3DBLEND_INVSRCALPHA: return 255 - (src >> 24);
    case D3DBLEND_DESTALPHA: return dst >> 24;
    case D3DBLEND_INVDESTALPHA: return 255 - (dst >> 24);
    case D3DBLEND_DESTCOLOR: return Channel(dst, s);
    case D3DBLEND_INVDESTCOLOR: return 255 - Channel(dst, s);
  }
  return 0;
}

uint32_t ExpectedBlend(DWORD sf, DWORD df, uint32_t src, uint32_t dst) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8)
    r |= std::min(255u, QoMul255(Channel(src, s), Factor(sf, src, dst, s)) + QoMul255(Channel(dst, s), Factor(df, src, dst, s))) << s;
  return r;
}

struct TBlendCase {
  const char* name;
  DWORD src, dst;
};
const TBlendCase kEngineModes[] = {
    {"normal", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},   {"additive", D3DBLEND_SRCALPHA, D3DBLEND_ONE},
    {"subtractive", D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},  {"multiplicative", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
    {"dest colour", D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTALPHA}, {"dest alpha", D3DBLEND_INVDESTCOLOR, D3DBLEND_DESTALPHA},
};
const uint32_t kSources[] = {0x80FF4020u, 0x00FFFFFFu, 0xFF102030u, 0x7F7F7F7Fu, 0xC0000000u};
const uint32_t kDests[] = {0x40336699u, 0xFFFFFFFFu, 0x00000000u, 0x9A0180FEu};

// Each vector width of the fast spans this processor has, the widest last; the limit goes
// back to the widest when the scope ends.
struct TEachSpanWidth {
  std::vector<TQoSpanVectors> widths;
  TEachSpanWidth() {
    const TQoSpanVectors widest = QoSpanVectors();
    for (TQoSpanVectors w : {TQoSpanVectors::k128, TQoSpanVectors::k256, TQoSpanVectors::k512, TQoSpanVectors::k512Bytes})
      if (int(w) <= int(widest)) widths.push_back(w);
  }
  ~TEachSpanWidth() { QoLimitSpanVectors(TQoSpanVectors::k512Bytes); }
};
const char* WidthName(TQoSpanVectors w) {
  switch (w) {
    case TQoSpanVectors::k128: return "128-bit";
    case TQoSpanVectors::k256: return "256-bit";
    case TQoSpanVectors::k512: return "512-bit";
    case TQoSpanVectors::k512Bytes: return "512-bit with byte permutes";
  }
  return "?";
}

// The states of a fast span, or with `general` the same through the general path (a
// zero specular colour added forces it); src 0 draws without blending.
struct TSpanState {
  DWORD filter, address, alphaFunc, alphaRef, src, dst;
  void Apply(TDeviceFixture& f, bool general) const {
    f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    f.device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    f.device->SetTextureStageState(0, D3DTSS_ADDRESS, address);
    f.device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, alphaFunc != D3DCMP_ALWAYS);
    f.device->SetRenderState(D3DRENDERSTATE_ALPHAREF, alphaRef);
    f.device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, alphaFunc);
    if (src) f.Blend(src, dst);
    f.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, general);
  }
};

// Empty when the pixels are the same, else how many differ and the first of them.
std::string Difference(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& expected) {
  int different = 0, first = -1;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != expected[i]) {
      if (first < 0) first = int(i);
      ++different;
    }
  if (different == 0) return "";
  char text[96];
  std::snprintf(text, sizeof text, "%d differ, the first at %d: %08x, not %08x", different, first, pixels[size_t(first)],
                expected[size_t(first)]);
  return text;
}

// Draws a scene through the general path, then through the fast spans at each vector
// width, on a width x height fixture with the texture (w x h texels of the kind) bound in
// the state: each fast drawing must give the general path's pixels. `draw` draws the
// scene on a fixture; `what` names the case.
void ExpectFastAsGeneral(int width, int height, int w, int h, const std::vector<uint32_t>& texels, TQoPixelKind kind,
                         const TSpanState& state, const std::function<void(TDeviceFixture&)>& draw,
                         const std::string& what) {
  const TEachSpanWidth each;
  std::vector<uint32_t> general;
  for (size_t pass = 0; pass <= each.widths.size(); ++pass) {
    const bool fast = pass > 0;
    if (fast) QoLimitSpanVectors(each.widths[pass - 1]);
    TDeviceFixture f(width, height);
    f.Fill(0x80204060u);
    f.device->SetTexture(0, f.Texture(w, h, texels, kind));
    state.Apply(f, !fast);
    draw(f);
    if (fast) EXPECT_EQ(Difference(f.Pixels(), general), "") << WidthName(each.widths[pass - 1]) << what;
    else general = f.Pixels();
  }
}

}  // namespace

TEST(Raster, EachBlendModeAppliesItsFactorsOverAKnownDestination) {
  for (TQoPixelKind target : {TQoPixelKind::kA8R8G8B8, TQoPixelKind::kR5G6B5}) {
    for (bool textured : {false, true}) {
      TDeviceFixture f(4, 4, target);
      const TQoPixelLayout layout(QoMakePixelFormat(target));
      for (const TBlendCase& mode : kEngineModes) {
        for (uint32_t src : kSources) {
          for (uint32_t dst : kDests) {
            f.Fill(dst);
            f.Blend(mode.src, mode.dst);
            if (textured) {
              // The colour comes from the texture, modulated by an opaque white vertex.
              f.device->SetTexture(0, f.Texture(1, 1, {src}));
              f.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFFu);
            } else {
              f.device->SetTexture(0, nullptr);
              f.Quad(-0.5f, -0.5f, 3.5f, 3.5f, src);
            }
            const uint32_t stored = layout.Unpack(layout.Pack(dst));
            const uint32_t want = layout.Unpack(layout.Pack(ExpectedBlend(mode.src, mode.dst, src, stored)));
            EXPECT_EQ(f.Pixel(2, 1), want) << mode.name << " src " << std::hex << src << " dst " << dst
                                           << (textured ? " textured" : " untextured") << " target " << int(target);
          }
        }
      }
    }
  }
}

TEST(Raster, OpaqueModeReplacesTheTargetAndAlphaTestSkipsPixels) {
  TDeviceFixture f(4, 4, TQoPixelKind::kA8R8G8B8);
  f.Fill(0xFF112233u);
  f.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  f.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x40AABBCCu);
  EXPECT_EQ(f.Pixel(0, 0), 0x40AABBCCu);
  // Alpha test as the engine sets it: alpha >= 1 passes.
  f.device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
  f.device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
  f.device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  f.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x00FFFFFFu);
  EXPECT_EQ(f.Pixel(1, 1), 0x40AABBCCu) << "alpha 0 fails the test";
  f.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x01FFFFFFu);
  EXPECT_EQ(f.Pixel(1, 1), 0x01FFFFFFu) << "alpha 1 passes";
  f.device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  f.device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x80);
  f.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x80000000u);
  EXPECT_EQ(f.Pixel(1, 1), 0x01FFFFFFu) << "0x80 is not greater than 0x80";
}

TEST(Raster, TexturedQuadMapsTexelsOneToOne) {
  const int kW = 8, kH = 4;
  std::vector<uint32_t> texels(kW * kH);
  for (int i = 0; i < kW * kH; ++i) texels[size_t(i)] = 0xFF000000u | uint32_t(i * 0x070B0D);
  for (DWORD filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
    for (TQoPixelKind target : {TQoPixelKind::kX8R8G8B8, TQoPixelKind::kR8G8B8}) {
      TDeviceFixture f(16, 12, target);
      const TQoPixelLayout layout(QoMakePixelFormat(target));
      f.Fill(0);
      f.device->SetTexture(0, f.Texture(kW, kH, texels));
      f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
      f.device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
      // Pixel centres are on integers: the quad's edges lie half a pixel outside them.
      f.Quad(3 - 0.5f, 2 - 0.5f, 3 + kW - 0.5f, 2 + kH - 0.5f, 0xFFFFFFFFu);
      auto pixels = f.Pixels();
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
          bool inside = x >= 3 && x < 3 + kW && y >= 2 && y < 2 + kH;
          uint32_t want = inside ? layout.Unpack(layout.Pack(texels[size_t((y - 2) * kW + (x - 3))])) : 0xFF000000u;
          ASSERT_EQ(pixels[size_t(y * 16 + x)], want) << "filter " << filter << " target " << int(target) << " at " << x << "," << y;
        }
    }
  }
}

TEST(Raster, PointSampledMagnificationRepeatsEachTexel) {
  TDeviceFixture f(8, 8);
  std::vector<uint32_t> texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  f.device->SetTexture(0, f.Texture(2, 2, texels));
  f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  f.Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFFu);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(f.Pixel(x, y), texels[size_t((y / 4) * 2 + x / 4)]) << x << "," << y;
}

TEST(Raster, FillRuleCoversEdgePixelsExactlyOnce) {
  struct TCase {
    float x0, y0, x1, y1;
    int left, top, right, bottom;  // covered pixels [left, right) x [top, bottom)
  };
  const TCase cases[] = {
      {0, 0, 4, 4, 0, 0, 4, 4},           // centres on the left and top edges are in, right and bottom out
      {0.5f, 0.5f, 4.5f, 4.5f, 1, 1, 5, 5},
      {-0.5f, -0.5f, 3.5f, 3.5f, 0, 0, 4, 4},
      {0.1f, 0.9f, 2.1f, 3.0f, 1, 1, 3, 3},
      {1.0f, 1.0f, 1.0f, 5.0f, 0, 0, 0, 0},  // zero width
  };
  for (const TCase& c : cases) {
    TDeviceFixture f(8, 8);
    f.Fill(0);
    f.Blend(D3DBLEND_ONE, D3DBLEND_ONE);
    f.Quad(c.x0, c.y0, c.x1, c.y1, 0x00010101u);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        EXPECT_EQ(f.Pixel(x, y) & 0xFFFFFF, in ? 0x010101u : 0u) << "quad " << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " at " << x << "," << y;
      }
  }
}

TEST(Raster, SharedEdgesOfAMeshDrawEveryPixelOnceWithoutGaps) {
  // A rectangle cut into triangles around jittered interior points: every pixel whose
  // centre is inside the rectangle must receive exactly one write.
  const float kLeft = 0.3f, kTop = 0.7f, kRight = 20.3f, kBottom = 15.7f;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-0.25f, 0.25f);  // keeps every cell convex
  const int kN = 5;
  for (int trial = 0; trial < 6; ++trial) {
    TDeviceFixture f(24, 18);
    f.Fill(0);
    f.Blend(D3DBLEND_ONE, D3DBLEND_ONE);
    float gx[kN + 1][kN + 1], gy[kN + 1][kN + 1];
    for (int j = 0; j <= kN; ++j)
      for (int i = 0; i <= kN; ++i) {
        gx[j][i] = kLeft + (kRight - kLeft) * float(i) / kN;
        gy[j][i] = kTop + (kBottom - kTop) * float(j) / kN;
        if (i > 0 && i < kN) gx[j][i] += jitter(rng) * (kRight - kLeft) / kN;
        if (j > 0 && j < kN) gy[j][i] += jitter(rng) * (kBottom - kTop) / kN;
        if (trial % 2 && i > 0 && i < kN && j > 0 && j < kN) gx[j][i] = std::round(gx[j][i]);  // vertices on centres
      }
    std::vector<D3DTLVERTEX> v;
    auto add = [&](int i, int j) { v.push_back({gx[j][i], gy[j][i], 0.5f, 1, 0x00010101u, 0, 0, 0}); };
    for (int j = 0; j < kN; ++j)
      for (int i = 0; i < kN; ++i) {
        add(i, j), add(i + 1, j), add(i + 1, j + 1);
        add(i, j), add(i + 1, j + 1), add(i, j + 1);
      }
    ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v.data(), DWORD(v.size()), 0), D3D_OK);
    auto pixels = f.Pixels();
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 24; ++x) {
        bool in = x >= kLeft && x < kRight && y >= kTop && y < kBottom;
        ASSERT_EQ(pixels[size_t(y * 24 + x)] & 0xFFFFFF, in ? 0x010101u : 0u) << "trial " << trial << " at " << x << "," << y;
      }
  }
}

TEST(Raster, DrawingIsClippedAtEveryViewportEdge) {
  struct TCase {
    const char* name;
    float x0, y0, x1, y1;
  };
  const TCase cases[] = {
      {"covers all", -100, -100, 200, 200}, {"left edge", -50, 5, 6, 7},   {"right edge", 8, 5, 90, 7},
      {"top edge", 6, -40, 8, 5},           {"bottom edge", 6, 6, 8, 70},  {"far outside", 1e6f, 1e6f, 2e6f, 2e6f},
      {"huge", -1e7f, -1e7f, 1e7f, 1e7f},
  };
  const int vx = 4, vy = 3, vw = 8, vh = 6;
  for (const TCase& c : cases) {
    TDeviceFixture f(16, 12);
    f.Fill(0);
    D3DVIEWPORT7 vp{vx, vy, vw, vh, 0.0f, 1.0f};
    ASSERT_EQ(f.device->SetViewport(&vp), D3D_OK);
    f.Quad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFFu);
    auto pixels = f.Pixels();
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        float cx = float(x), cy = float(y);
        bool inQuad = cx >= c.x0 && cx < c.x1 && cy >= c.y0 && cy < c.y1;
        bool inView = x >= vx && x < vx + vw && y >= vy && y < vy + vh;
        EXPECT_EQ(pixels[size_t(y * 16 + x)], (inQuad && inView) ? 0xFFFFFFFFu : 0xFF000000u) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(Raster, ViewportOutsideTheTargetIsRefused) {
  TDeviceFixture f(16, 12);
  D3DVIEWPORT7 bad[] = {{8, 0, 9, 4, 0, 1}, {0, 10, 4, 3, 0, 1}, {0, 0, 0, 4, 0, 1}, {0xFFFFFFF0u, 0, 32, 4, 0, 1}};
  for (D3DVIEWPORT7& vp : bad) EXPECT_EQ(f.device->SetViewport(&vp), DDERR_INVALIDPARAMS) << vp.dwX << "," << vp.dwY;
}

TEST(Raster, UntransformedGeometryIsProjectedAndClippedAtTheNearPlane) {
  TDeviceFixture f(16, 16);
  f.Fill(0);
  D3DXMATRIX proj;
  D3DXMatrixOrthoOffCenterLH(&proj, -0.5f, 15.5f, 15.5f, -0.5f, 0.0f, 1.0f);  // one unit per pixel, y down
  f.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
  // z runs from -1 (behind the near plane) to 1: only the part with z >= 0 is drawn.
  D3DLVERTEX v[4] = {{0, 0, -1, 0, 0xFFFF0000u, 0, 0, 0}, {8, 0, 1, 0, 0xFFFF0000u, 0, 0, 0},
                     {8, 8, 1, 0, 0xFFFF0000u, 0, 0, 0}, {0, 8, -1, 0, 0xFFFF0000u, 0, 0, 0}};
  f.device->SetRenderState(D3DRENDERSTATE_CLIPPING, TRUE);
  ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
  EXPECT_EQ(f.Pixel(2, 4), 0xFF000000u) << "behind the near plane";
  EXPECT_EQ(f.Pixel(6, 4), 0xFFFF0000u) << "in front of it";
  EXPECT_EQ(f.Pixel(10, 4), 0xFF000000u) << "outside the quad";
}

TEST(Raster, LitVerticesCarryTheirColoursSpecularAndTextureThroughTheProjection) {
  // A Gouraud quad with its own diffuse and specular colour and texture coordinates at each
  // corner, drawn as lit vertices through a projection of one unit per pixel (moved, so
  // every row of the matrix counts), and as transformed vertices where the projection puts
  // them: the same pixels.
  const std::vector<uint32_t> texels = {0xFF2040F0u, 0x80F08010u, 0xC010F080u, 0xFFFFFFFFu};
  struct TCorner {
    float x, y;
    uint32_t color, specular;
    float u, v;
  };
  const TCorner corners[4] = {{1.5f, 2.25f, 0xFF102030u, 0x00405060u, 0.1f, 0.2f},
                              {12.5f, 1.0f, 0x80FF8040u, 0x00010203u, 0.9f, 0.1f},
                              {13.0f, 11.5f, 0xC0406080u, 0x00FF0080u, 0.8f, 0.9f},
                              {2.0f, 10.75f, 0x20F0E0D0u, 0x0080FF00u, 0.15f, 0.7f}};
  std::vector<uint32_t> result[2];
  for (int pass = 0; pass < 2; ++pass) {
    TDeviceFixture f(16, 14);
    f.Fill(0xFF000000u);
    f.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    f.device->SetTexture(0, f.Texture(2, 2, texels));
    f.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    if (pass == 0) {
      D3DXMATRIX proj;  // x from 2.5 units left of the target, y from 2 above it
      D3DXMatrixOrthoOffCenterLH(&proj, 2.5f, 18.5f, 16.0f, 2.0f, 0.0f, 1.0f);
      f.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
      D3DLVERTEX v[4];
      for (int k = 0; k < 4; ++k) {
        const TCorner& c = corners[k];
        v[k] = {c.x + 3.0f, c.y + 2.0f, 0.5f, 0, c.color, c.specular, c.u, c.v};  // lands at (x + 0.5, y)
      }
      ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
    } else {
      D3DTLVERTEX v[4];
      for (int k = 0; k < 4; ++k) {
        const TCorner& c = corners[k];
        v[k] = {c.x + 0.5f, c.y, 0.5f, 1.0f, c.color, c.specular, c.u, c.v};
      }
      ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4, 0), D3D_OK);
    }
    result[pass] = f.Pixels();
  }
  EXPECT_LT(std::count(result[0].begin(), result[0].end(), 0xFF000000u), 130) << "the quad covers about 110 pixels";
  for (size_t i = 0; i < result[0].size(); ++i)
    ASSERT_EQ(result[0][i], result[1][i]) << "at " << i % 16 << "," << i / 16;
}

namespace {

// Where each vertex attribute of the rasteriser sits in a D3DTLVERTEX: its colour byte
// (diffuse or specular, at this shift) or its texture coordinate.
struct TVertexAttribute {
  const char* name;
  bool specular;  // a byte of the specular colour, else of the diffuse one
  int shift;      // the byte's shift, or -1 for u and -2 for v
};
const TVertexAttribute kVertexAttributes[] = {
    {"diffuse blue", false, 0},   {"diffuse green", false, 8}, {"diffuse red", false, 16}, {"diffuse alpha", false, 24},
    {"specular blue", true, 0},   {"specular green", true, 8}, {"specular red", true, 16}, {"u", false, -1},
    {"v", false, -2}};

// Sets the attribute of the vertex to the value (0 to 1).
void SetAttribute(D3DTLVERTEX* v, const TVertexAttribute& a, float value) {
  if (a.shift == -1) {
    v->tu = value;
  } else if (a.shift == -2) {
    v->tv = value;
  } else {
    D3DCOLOR& c = a.specular ? v->specular : v->color;
    c = (c & ~(0xFFu << a.shift)) | (uint32_t(value * 255.0f) << a.shift);
  }
}

// A 12 x 10 quad as the triangles (0, 1, 2) (0, 2, 3) of a list, grey without specular,
// textured, blended; the attribute runs from 0 at the left corners to 1 at the right
// ones, and at the last corner to `last` instead.
std::vector<uint32_t> DrawAttributeQuad(const TVertexAttribute& a, float last, bool oneList) {
  TDeviceFixture f(16, 14);
  f.Fill(0xFF336699u);
  f.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);  // so that alpha shows
  std::vector<uint32_t> texels(16);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 0x0F0B07 + 0x102030);
  f.device->SetTexture(0, f.Texture(4, 4, texels));
  f.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  D3DTLVERTEX v[4] = {{2, 2, 0.5f, 1, 0x80808080u, 0, 0.5f, 0.5f},
                      {14, 2, 0.5f, 1, 0x80808080u, 0, 0.5f, 0.5f},
                      {14, 12, 0.5f, 1, 0x80808080u, 0, 0.5f, 0.5f},
                      {2, 12, 0.5f, 1, 0x80808080u, 0, 0.5f, 0.5f}};
  const float values[4] = {0, 1, 1, last};
  for (int k = 0; k < 4; ++k) SetAttribute(&v[k], a, values[k]);
  const D3DTLVERTEX list[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
  if (oneList) {
    EXPECT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(list), 6, 0), D3D_OK);
  } else {
    EXPECT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(list), 3, 0), D3D_OK);
    EXPECT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(list + 3), 3, 0),
              D3D_OK);
  }
  return f.Pixels();
}

}  // namespace

TEST(Raster, QuadsShadeEachAttributeAcrossThemAndJoinOnlyWhereAllAreAffine) {
  for (const TVertexAttribute& a : kVertexAttributes) {
    SCOPED_TRACE(a.name);
    // Affine: the quad's pixels change from its left to its right.
    const std::vector<uint32_t> affine = DrawAttributeQuad(a, 0, true);
    EXPECT_NE(affine[3 * 16 + 3], affine[3 * 16 + 12]) << "drawn as one flat colour";
    EXPECT_EQ(affine, DrawAttributeQuad(a, 0, false)) << "not the pixels of its two triangles";
    // Not affine in this attribute alone: the two triangles' own pixels.
    EXPECT_EQ(DrawAttributeQuad(a, 0.75f, true), DrawAttributeQuad(a, 0.75f, false));
  }
}

TEST(Raster, DepthTestKeepsTheNearerSurface) {
  TDeviceFixture f(8, 8, TQoPixelKind::kX8R8G8B8, true);
  f.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  f.device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  f.device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  f.Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFF0000FFu, 0, 0, 1, 1, 0.25f);
  f.Quad(-0.5f, -0.5f, 3.5f, 7.5f, 0xFFFF0000u, 0, 0, 1, 1, 0.75f);  // behind: hidden
  f.Quad(3.5f, -0.5f, 7.5f, 7.5f, 0xFF00FF00u, 0, 0, 1, 1, 0.10f);   // in front: shown
  EXPECT_EQ(f.Pixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(f.Pixel(6, 1), 0xFF00FF00u);
  f.device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  f.Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFFu, 0, 0, 1, 1, 0.2f);
  f.Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFF123456u, 0, 0, 1, 1, 0.22f);  // still tested against 0.25 / 0.10
  EXPECT_EQ(f.Pixel(1, 1), 0xFF123456u);
  EXPECT_EQ(f.Pixel(6, 1), 0xFF00FF00u);
}

TEST(Raster, CullingFollowsTheWindingOnScreen) {
  struct TCase {
    DWORD mode;
    bool clockwiseDrawn, counterDrawn;
  };
  const TCase cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  for (const TCase& c : cases) {
    TDeviceFixture f(8, 8);
    f.device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.mode);
    D3DTLVERTEX cw[3] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {8, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {0, 8, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
    D3DTLVERTEX ccw[3] = {cw[0], cw[2], cw[1]};
    f.Fill(0);
    f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, cw, 3, 0);
    EXPECT_EQ(f.Pixel(1, 1) == 0xFFFFFFFFu, c.clockwiseDrawn) << "cull " << c.mode;
    f.Fill(0);
    f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, ccw, 3, 0);
    EXPECT_EQ(f.Pixel(1, 1) == 0xFFFFFFFFu, c.counterDrawn) << "cull " << c.mode;
  }
}

TEST(Raster, IndicesOutsideTheVertexListRejectTheWholeDraw) {
  TDeviceFixture f(8, 8);
  f.Fill(0);
  D3DTLVERTEX v[4] = {{-1, -1, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {9, -1, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                      {9, 9, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {-1, 9, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
  WORD good[6] = {0, 1, 2, 0, 2, 3};
  WORD bad[6] = {0, 1, 2, 0, 2, 4};
  EXPECT_EQ(f.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 4, bad, 6, 0), DDERR_INVALIDPARAMS);
  EXPECT_EQ(f.Pixel(1, 1), 0xFF000000u) << "nothing drawn";
  EXPECT_EQ(f.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 4, good, 6, 0), D3D_OK);
  EXPECT_EQ(f.Pixel(1, 1), 0xFFFFFFFFu);
}

TEST(Raster, DrawCallsAreCheckedBeforeDrawing) {
  TDeviceFixture f(8, 8);
  D3DTLVERTEX v[3] = {};
  EXPECT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C6, v, 3, 0), D3DERR_INVALIDVERTEXTYPE);
  EXPECT_EQ(f.device->DrawPrimitive(D3DPRIMITIVETYPE(9), D3DFVF_TLVERTEX, v, 3, 0), D3DERR_INVALIDPRIMITIVETYPE);
  EXPECT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, nullptr, 3, 0), DDERR_INVALIDPARAMS);
  f.device->EndScene();
  EXPECT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), D3DERR_SCENE_NOT_IN_SCENE);
  f.device->BeginScene();
  QoD3DFail(TQoD3DCall::kDrawPrimitive, DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), DDERR_OUTOFVIDEOMEMORY);
  QoDDrawLoseAllSurfaces();
  EXPECT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), DDERR_SURFACELOST);
}

TEST(Raster, NoTextureReadsAsWhiteAndStageOperationsCombine) {
  struct TCase {
    const char* name;
    DWORD colorOp, arg1, arg2, alphaOp, alphaArg1;
    uint32_t want;
  };
  // Vertex colour 0x80402010, texture factor 0x20FF00FF, no texture bound.
  const TCase cases[] = {
      {"modulate white", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, 0x80402010u},
      {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0xFFFFFFFFu},
      {"factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0x20FF00FFu},
      {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0x80808080u},
      {"complement", D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0x80BFDFEFu},
      {"add", D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0x80FF20FFu},
      {"disabled", D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0x80402010u},
  };
  for (const TCase& c : cases) {
    TDeviceFixture f(4, 4, TQoPixelKind::kA8R8G8B8);
    f.device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0x20FF00FFu);
    f.device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    f.device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    f.device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
    f.device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    f.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
    f.Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x80402010u);
    EXPECT_EQ(f.Pixel(1, 1), c.want) << c.name;
  }
}

TEST(Raster, GouraudInterpolatesAndFlatTakesTheFirstVertex) {
  TDeviceFixture f(9, 1);
  D3DTLVERTEX v[4] = {{-0.5f, -0.5f, 0, 1, 0xFF000000u, 0, 0, 0}, {8.5f, -0.5f, 0, 1, 0xFFFF0000u, 0, 0, 0},
                      {8.5f, 0.5f, 0, 1, 0xFFFF0000u, 0, 0, 0}, {-0.5f, 0.5f, 0, 1, 0xFF000000u, 0, 0, 0}};
  f.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4, 0);
  for (int x = 0; x < 9; ++x) {
    int red = int((f.Pixel(x, 0) >> 16) & 0xFF);
    EXPECT_NEAR(red, (x + 0.5) * 255 / 9, 1.5) << "at " << x;
  }
  f.device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
  f.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4, 0);
  EXPECT_EQ(f.Pixel(8, 0), 0xFF000000u);
}

TEST(Raster, WrapMirrorAndClampAddressing) {
  struct TCase {
    DWORD mode;
    uint32_t want[6];  // pixels of u = -1 .. 2 over a 2-texel texture
  };
  const uint32_t A = 0xFFFF0000u, B = 0xFF0000FFu;
  const TCase cases[] = {{D3DTADDRESS_WRAP, {A, B, A, B, A, B}},
                         {D3DTADDRESS_MIRROR, {B, A, A, B, B, A}},
                         {D3DTADDRESS_CLAMP, {A, A, A, B, B, B}}};
  for (const TCase& c : cases) {
    TDeviceFixture f(6, 1);
    f.device->SetTexture(0, f.Texture(2, 1, {A, B}));
    f.device->SetTextureStageState(0, D3DTSS_ADDRESS, c.mode);
    f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    f.Quad(-0.5f, -0.5f, 5.5f, 0.5f, 0xFFFFFFFFu, -1.0f, 0.0f, 2.0f, 1.0f);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(f.Pixel(x, 0), c.want[x]) << "mode " << c.mode << " at " << x;
  }
}

TEST(Raster, FastSpansMatchTheGeneralPipeline) {
  // The same scene drawn twice: once through the fast spans, once with specular
  // enabled (adding a zero specular colour), which takes the general per-pixel path.
  std::mt19937 rng(11);
  std::vector<uint32_t> texels(16 * 16);
  for (uint32_t& t : texels) t = rng();
  struct TMode {
    bool blend;
    DWORD src, dst;
    DWORD filter;
    DWORD address;
  };
  const TMode modes[] = {{true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTFG_POINT, D3DTADDRESS_CLAMP},
                         {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTFG_POINT, D3DTADDRESS_WRAP},
                         {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTFG_LINEAR, D3DTADDRESS_CLAMP},
                         {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
                         {false, 0, 0, D3DTFG_LINEAR, D3DTADDRESS_CLAMP}};
  const TEachSpanWidth each;
  for (const TMode& m : modes)
  for (bool oneToOne : {false, true})  // scaled quads, and the texture at its own size
  for (TQoSpanVectors width : each.widths) {
    QoLimitSpanVectors(width);
    std::vector<uint32_t> result[2];
    for (int pass = 0; pass < 2; ++pass) {
      TDeviceFixture f(32, 32);
      f.Fill(0xFF204060u);
      f.device->SetTexture(0, f.Texture(16, 16, texels));
      f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, m.filter);
      f.device->SetTextureStageState(0, D3DTSS_MINFILTER, m.filter);
      f.device->SetTextureStageState(0, D3DTSS_ADDRESS, m.address);
      f.device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
      f.device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
      f.device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      if (m.blend) f.Blend(m.src, m.dst);
      f.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, pass == 1);
      std::mt19937 scene(3);
      for (int q = 0; q < 20; ++q) {
        float x0 = std::uniform_real_distribution<float>(-8, 30)(scene), y0 = std::uniform_real_distribution<float>(-8, 30)(scene);
        uint32_t color = scene() | 0x01000000u;
        if (oneToOne) f.Quad(x0, y0, x0 + 16, y0 + 16, color);
        else f.Quad(x0, y0, x0 + 9.5f, y0 + 7.25f, color, 0.1f, -0.2f, 1.3f, 0.9f);
      }
      result[pass] = f.Pixels();
    }
    int different = 0;
    for (size_t i = 0; i < result[0].size(); ++i) {
      for (int s = 0; s < 24; s += 8) {
        int a = int((result[0][i] >> s) & 0xFF), b = int((result[1][i] >> s) & 0xFF);
        if (a != b) {
          ++different;
          break;
        }
      }
    }
    EXPECT_EQ(different, 0) << WidthName(width) << " blend " << m.src << "/" << m.dst << " filter " << m.filter << " one to one " << oneToOne;
  }
}

TEST(Raster, FastSpansMatchTheGeneralPipelineOverRandomQuads) {
  // Random quads at the texture's own size (constant filter weights, wrap seams inside),
  // scaled, rotated and Gouraud-shaded, for each fast state: drawn through the fast
  // spans at each vector width and through the general path (a zero specular colour
  // forces it), byte for byte.
  // Texels of one colour (alpha alone varies) or grey (blue, green and red equal; about
  // half of them 0, alpha too): their quads go in one draw, which has the texture's
  // blocks made.
  enum TTexels { kAny, kOneColor, kGrey };
  struct TTexture {
    int w, h;
    TQoPixelKind kind;
    TTexels texels = kAny;
    bool clearLeft = false;  // the left half's alpha 0 (colours kept): whole vectors of pixels blend to nothing
  };
  // The smallest sizes each clamped filter handles, rows whose pitch is not a multiple of
  // 8 bytes (texel pairs read across it), and one-colour textures of at most 256 texels,
  // whose alphas the byte permutes look up (16 x 16 and 17 x 15 filling their table).
  const TTexture textures[] = {{16, 16, TQoPixelKind::kA8R8G8B8},           {32, 8, TQoPixelKind::kX8R8G8B8},
                               {4, 4, TQoPixelKind::kA8R8G8B8},             {2, 2, TQoPixelKind::kA8R8G8B8},
                               {1, 8, TQoPixelKind::kA8R8G8B8},             {5, 3, TQoPixelKind::kA8R8G8B8},
                               {9, 1, TQoPixelKind::kX8R8G8B8},             {16, 16, TQoPixelKind::kA8R8G8B8, kOneColor},
                               {3, 5, TQoPixelKind::kA8R8G8B8, kOneColor},  {2, 2, TQoPixelKind::kA8R8G8B8, kOneColor},
                               {16, 16, TQoPixelKind::kX8R8G8B8, kOneColor}, {16, 16, TQoPixelKind::kA8R8G8B8, kGrey},
                               {5, 3, TQoPixelKind::kA8R8G8B8, kGrey},      {2, 2, TQoPixelKind::kA8R8G8B8, kGrey},
                               {16, 8, TQoPixelKind::kX8R8G8B8, kGrey},     {17, 15, TQoPixelKind::kA8R8G8B8, kOneColor},
                               {16, 16, TQoPixelKind::kA8R8G8B8, kAny, true}, {16, 16, TQoPixelKind::kA8R8G8B8, kOneColor, true},
                               {16, 16, TQoPixelKind::kA8R8G8B8, kGrey, true}, {16, 16, TQoPixelKind::kX8R8G8B8, kAny, true}};
  struct TCase {
    DWORD src, dst;  // 0, 0: no blending
    DWORD filter, address, alphaFunc, alphaRef;
    int texture;
  };
  const DWORD N = D3DBLEND_SRCALPHA, I = D3DBLEND_INVSRCALPHA, O = D3DBLEND_ONE, L = D3DTFG_LINEAR, P = D3DTFG_POINT,
              C = D3DTADDRESS_CLAMP, W = D3DTADDRESS_WRAP, GE = D3DCMP_GREATEREQUAL, GT = D3DCMP_GREATER,
              A = D3DCMP_ALWAYS;
  const TCase cases[] = {
      {N, I, L, C, GE, 1, 0},   {N, O, L, C, GE, 1, 0},   {N, I, P, C, GE, 1, 0}, {N, O, P, C, A, 0, 0},
      {N, I, L, W, GE, 1, 0},   {N, O, L, W, A, 0, 1},    {N, O, P, W, GE, 1, 1}, {0, 0, L, C, A, 0, 0},
      {0, 0, P, W, GE, 100, 0}, {N, I, L, C, GT, 128, 0}, {N, O, L, C, GE, 200, 1}, {0, 0, L, C, GT, 50, 0},
      {N, I, L, C, GE, 1, 1},   {N, O, L, C, GE, 1, 2},   {N, I, P, W, A, 0, 2},  {0, 0, L, W, A, 0, 2},
      {N, O, L, C, A, 0, 3},    {N, I, L, C, GE, 1, 3},   {N, O, L, C, A, 0, 4},  {N, I, L, C, GT, 30, 5},
      {N, O, L, C, A, 0, 5},    {0, 0, L, C, A, 0, 6},    {N, O, P, C, A, 0, 5},
      {N, O, L, C, A, 0, 7},    {N, I, L, C, GE, 1, 7},   {0, 0, L, C, A, 0, 7},  {N, O, L, C, GT, 100, 7},
      {N, I, L, C, A, 0, 8},    {N, O, L, C, GE, 1, 9},   {N, O, L, W, A, 0, 7},  {N, O, P, C, A, 0, 7},
      {N, O, L, C, A, 0, 10},
      {N, O, L, C, A, 0, 11},   {N, I, L, C, GE, 1, 11},  {0, 0, L, C, A, 0, 11}, {N, O, L, C, GT, 100, 11},
      {N, I, L, C, A, 0, 12},   {N, O, L, C, GE, 1, 13},  {N, O, L, W, A, 0, 11}, {N, O, P, C, A, 0, 11},
      {N, O, L, C, A, 0, 14},   {N, O, L, C, A, 0, 15},   {N, I, L, C, GT, 60, 15},
      {N, O, L, C, A, 0, 16},   {N, I, L, C, A, 0, 16},   {0, 0, L, C, A, 0, 16}, {N, I, L, C, GT, 0, 16},
      {N, O, L, C, A, 0, 17},   {N, I, L, C, A, 0, 17},   {0, 0, L, C, A, 0, 17}, {N, O, L, C, GE, 1, 17},
      {N, O, L, C, A, 0, 18},   {N, I, L, C, A, 0, 18},   {0, 0, L, C, A, 0, 18}, {N, I, L, C, GT, 0, 18},
      {N, O, L, C, A, 0, 19},   {N, I, L, C, A, 0, 19},
  };
  for (const TCase& c : cases) {
    const TTexture& t = textures[c.texture];
    std::mt19937 texRng(c.texture + 5);
    std::vector<uint32_t> texels(size_t(t.w) * t.h);
    const uint32_t color = texRng() & 0xFFFFFFu;
    for (uint32_t& x : texels) {
      x = texRng();
      if (t.texels == kOneColor) x = (x & 0xFF000000u) | color;
      if (t.texels == kGrey) x = (x & 0x1000000u) != 0 ? 0u : (x & 0xFF000000u) | (x & 0xFFu) * 0x010101u;
    }
    if (t.clearLeft)
      for (size_t i = 0; i < texels.size(); ++i)
        if (int(i % size_t(t.w)) < t.w / 2) texels[i] &= 0xFFFFFFu;
    const std::string what = " blend " + std::to_string(c.src) + "/" + std::to_string(c.dst) + " filter " +
                             std::to_string(c.filter) + " address " + std::to_string(c.address) + " alpha test " +
                             std::to_string(c.alphaFunc) + "/" + std::to_string(c.alphaRef) + " texture " +
                             std::to_string(c.texture);
    auto draw = [&](TDeviceFixture& f) {
      std::mt19937 rng(7);
      auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
      std::vector<D3DTLVERTEX> list;
      for (int q = 0; q < 48; ++q) {
        const int shape = q % 4;
        const float x0 = uniform(-12, 64), y0 = uniform(-12, 50);
        float w = float(t.w), h = float(t.h);
        // Offsets in 1/256 of the texture: every filter weight, and sums that stay exact.
        float u0 = float(int(rng() % 1025) - 512) / 256.0f, v0 = float(int(rng() % 1025) - 512) / 256.0f;
        float u1 = u0 + 1, v1 = v0 + 1;
        if (shape == 1 || shape == 3) {  // scaled (or at its own size by chance)
          w = uniform(1, 40);
          h = uniform(1, 30);
          u1 = u0 + uniform(-2, 3);
          v1 = v0 + uniform(-2, 3);
        }
        uint32_t colors[4];
        for (uint32_t& k : colors) k = rng() | 0x20000000u;
        if (shape != 3) colors[1] = colors[2] = colors[3] = colors[0];
        float px[4] = {x0, x0 + w, x0 + w, x0}, py[4] = {y0, y0, y0 + h, y0 + h};
        if (shape == 2) {  // rotated about its first corner
          const float a = uniform(0.1f, 6.2f), cs = std::cos(a), sn = std::sin(a);
          for (int k = 1; k < 4; ++k) {
            const float dx = px[k] - x0, dy = py[k] - y0;
            px[k] = x0 + dx * cs - dy * sn;
            py[k] = y0 + dx * sn + dy * cs;
          }
        }
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (int k : {0, 1, 2, 0, 2, 3}) list.push_back({px[k], py[k], 0.5f, 1, colors[k], 0, us[k], vs[k]});
        if (t.texels == kAny) {
          ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, list.data(), 6, 0), D3D_OK);
          list.clear();
        }
      }
      const uint64_t blockDraws[2] = {QoAlphaQuadDraws(), QoGreyQuadDraws()};
      if (!list.empty()) {
        ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, list.data(), DWORD(list.size()), 0),
                  D3D_OK);
      }
      // Blocks are made for a texture with alpha whose texels qualify, of their kind only.
      const bool blocks = t.kind == TQoPixelKind::kA8R8G8B8;
      EXPECT_EQ(QoAlphaQuadDraws() > blockDraws[0], blocks && t.texels == kOneColor) << "texture " << c.texture;
      EXPECT_EQ(QoGreyQuadDraws() > blockDraws[1], blocks && t.texels == kGrey) << "texture " << c.texture;
    };
    ExpectFastAsGeneral(72, 56, t.w, t.h, texels, t.kind, {c.filter, c.address, c.alphaFunc, c.alphaRef, c.src, c.dst},
                        draw, what);
  }
}

TEST(Raster, TurnedSpritesOfNarrowOneColourAndGreyTexturesMatchTheGeneralPipeline) {
  // Textures of one colour or grey up to 32 texels wide are read a table of their rows at
  // a time where the processor has byte permutes, from rows with a border that stands for
  // clamping; a vector that spans more rows than a table holds reads them from memory.
  // Those of at most 256 texels stay in one table; wider ones are gathered.
  // Soft dots with clear texels between them (isolated faint texels and dots cut by the
  // texture's edges among them) on sprites turned and scaled as particles are: magnified
  // (the editor's test texture at 1.65 to 2.65 times), shrunk until a vector spans more
  // rows than a table, reaching past the texture's edges, a pixel or two, and covering
  // the target. Drawn through the fast spans at each vector width and through the general
  // path, byte for byte.
  enum TTexels { kOneColor, kGrey };
  struct TCase {
    int w, h;
    TTexels texels;
    DWORD src, dst;  // 0, 0: no blending
    DWORD address, alphaFunc, alphaRef;
    float minScale, maxScale;  // of the sprite's side over the texture's
    float reach;               // texture coordinates from -reach to 1 + reach
    int sprites;
  };
  const DWORD N = D3DBLEND_SRCALPHA, I = D3DBLEND_INVSRCALPHA, O = D3DBLEND_ONE, C = D3DTADDRESS_CLAMP,
              W = D3DTADDRESS_WRAP, GE = D3DCMP_GREATEREQUAL, GT = D3DCMP_GREATER, A = D3DCMP_ALWAYS;
  const TCase cases[] = {
      {32, 32, kGrey, N, O, C, A, 0, 1.65f, 2.65f, 0, 60},      {32, 32, kGrey, N, I, C, A, 0, 1.65f, 2.65f, 0, 60},
      {32, 32, kGrey, 0, 0, C, A, 0, 1.65f, 2.65f, 0, 30},      {32, 32, kGrey, N, O, C, GT, 100, 1.65f, 2.65f, 0, 40},
      {32, 32, kGrey, N, I, C, GE, 1, 0.05f, 0.5f, 0.5f, 80},   {32, 32, kGrey, N, O, C, A, 0, 0.5f, 6, 1.5f, 40},
      {32, 32, kGrey, N, O, C, A, 0, 0.01f, 0.08f, 0, 120},     {32, 32, kGrey, N, O, C, A, 0, 12, 16, 0.25f, 2},
      {32, 32, kGrey, N, O, W, A, 0, 1.65f, 2.65f, 0.5f, 40},   {32, 32, kOneColor, N, O, C, A, 0, 1.65f, 2.65f, 0, 60},
      {32, 32, kOneColor, N, I, C, GT, 30, 0.05f, 0.5f, 0.5f, 80}, {32, 32, kOneColor, 0, 0, C, A, 0, 0.5f, 6, 1.5f, 40},
      {16, 16, kOneColor, N, O, C, A, 0, 1, 1.5f, 0.25f, 60},   {16, 16, kGrey, N, I, C, A, 0, 0.2f, 3, 0.5f, 60},
      {64, 64, kGrey, N, O, C, A, 0, 0.2f, 2, 0.5f, 40},        {64, 64, kOneColor, N, I, C, A, 0, 0.2f, 2, 0.5f, 40},
      {64, 4, kGrey, N, O, C, A, 0, 0.3f, 3, 0.5f, 40},         {3, 40, kOneColor, N, O, C, GE, 1, 0.5f, 4, 0.5f, 40},
      {2, 2, kGrey, N, O, C, A, 0, 2, 20, 0.5f, 40},            {65, 8, kGrey, N, O, C, A, 0, 0.3f, 2, 0.5f, 40},
      {32, 64, kOneColor, N, O, C, A, 0, 0.3f, 3, 0.5f, 40},    {33, 16, kGrey, N, I, C, A, 0, 0.3f, 3, 0.5f, 40},
  };
  for (const TCase& c : cases) {
    std::mt19937 rng(uint32_t(c.w * 131 + c.h * 7 + int(c.texels) + c.sprites));
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Dots whose alpha falls to 0 at their rims, clear texels between them, a few faint
    // texels alone, and colours in the clear texels too (they still filter into the rims).
    std::vector<uint32_t> texels(size_t(c.w) * c.h);
    const uint32_t color = rng() & 0xFFFFFFu;
    struct TDot {
      float x, y, r;
    } dots[5];
    for (TDot& d : dots) d = {uniform(-1, float(c.w) + 1), uniform(-1, float(c.h) + 1), uniform(0.7f, 1 + float(std::min(c.w, c.h)) / 5)};
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        float alpha = 0;
        for (const TDot& d : dots) alpha = std::max(alpha, 1 - std::hypot(float(x) + 0.5f - d.x, float(y) + 0.5f - d.y) / d.r);
        uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
        if (a == 0 && rng() % 40 == 0) a = 1 + rng() % 3;
        const uint32_t rgb = c.texels == kOneColor ? color : (rng() & 0xFFu) * 0x010101u;
        texels[size_t(y) * c.w + x] = a << 24 | rgb;
      }
    // Sprites about points on the target: turned, scaled, flat colours.
    std::vector<D3DTLVERTEX> list;
    for (int q = 0; q < c.sprites; ++q) {
      const float cx = uniform(-10, 106), cy = uniform(-10, 90), angle = uniform(0, 6.3f);
      const float half = float(c.w) * uniform(c.minScale, c.maxScale) / 2, cs = std::cos(angle) * half,
                  sn = std::sin(angle) * half;
      const float px[4] = {cx - cs + sn, cx + cs + sn, cx + cs - sn, cx - cs - sn};
      const float py[4] = {cy - sn - cs, cy + sn - cs, cy + sn + cs, cy - sn + cs};
      const float lo = -c.reach, hi = 1 + c.reach;
      const float us[4] = {lo, hi, hi, lo}, vs[4] = {lo, lo, hi, hi};
      const uint32_t spriteColor = rng() | 0x20000000u;
      for (int k : {0, 1, 2, 0, 2, 3}) list.push_back({px[k], py[k], 0.5f, 1, spriteColor, 0, us[k], vs[k]});
    }
    // Sprites off the target, so that the draw has the vertices that repay making blocks.
    while (list.size() < size_t(c.w) * c.h) {
      for (int k = 0; k < 6; ++k) list.push_back({-50, -50 - float(k % 2), 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0});
    }
    const std::string what = " texture " + std::to_string(c.w) + " x " + std::to_string(c.h) + " grey " +
                             std::to_string(c.texels == kGrey) + " blend " + std::to_string(c.src) + "/" +
                             std::to_string(c.dst) + " address " + std::to_string(c.address) + " alpha test " +
                             std::to_string(c.alphaFunc) + "/" + std::to_string(c.alphaRef) + " scale " +
                             std::to_string(c.minScale) + " to " + std::to_string(c.maxScale);
    const TSpanState state{D3DTFG_LINEAR, c.address, c.alphaFunc, c.alphaRef, c.src, c.dst};
    auto draw = [&](TDeviceFixture& f) {
      const uint64_t blockDraws = QoAlphaQuadDraws() + QoGreyQuadDraws();
      ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, list.data(), DWORD(list.size()), 0), D3D_OK);
      EXPECT_GT(QoAlphaQuadDraws() + QoGreyQuadDraws(), blockDraws) << what;
    };
    ExpectFastAsGeneral(96, 80, c.w, c.h, texels, TQoPixelKind::kA8R8G8B8, state, draw, what);
  }
}

TEST(Raster, TexelBlocksFollowTheTexturesTexelsFromDrawToDraw) {
  // Turned, scaled particles drawn again after each change of the texture's texels: one
  // colour with other alphas, another colour, a texel of its own colour, grey, other
  // greys, a texel not grey, back to the first. Each frame matches the general path, so
  // no draw reads blocks made from texels the texture no longer has.
  std::mt19937 rng(21);
  std::vector<D3DTLVERTEX> list;
  for (int q = 0; q < 60; ++q) {
    const float cx = std::uniform_real_distribution<float>(0, 64)(rng), cy = std::uniform_real_distribution<float>(0, 48)(rng);
    const float half = std::uniform_real_distribution<float>(4, 14)(rng), a = std::uniform_real_distribution<float>(0, 6.3f)(rng);
    const float cs = std::cos(a) * half, sn = std::sin(a) * half;
    const float px[4] = {cx - cs + sn, cx + cs + sn, cx + cs - sn, cx - cs - sn};
    const float py[4] = {cy - sn - cs, cy + sn - cs, cy + sn + cs, cy - sn + cs};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    const uint32_t color = rng() | 0x40000000u;
    for (int k : {0, 1, 2, 0, 2, 3}) list.push_back({px[k], py[k], 0.5f, 1, color, 0, us[k], vs[k]});
  }
  auto texture = [&](uint32_t color, int seed) {
    std::mt19937 texRng{uint32_t(seed)};
    std::vector<uint32_t> texels(16 * 16);
    for (uint32_t& t : texels) t = (texRng() & 0xFF000000u) | color;
    return texels;
  };
  std::vector<uint32_t> odd = texture(0xFFFFFF, 1);
  odd[37] = (odd[37] & 0xFF000000u) | 0x102030u;
  auto grey = [&](int seed) {
    std::mt19937 texRng{uint32_t(seed)};
    std::vector<uint32_t> texels(16 * 16);
    for (uint32_t& t : texels) t = (texRng() & 0xFF000000u) | (texRng() & 0xFFu) * 0x010101u;
    return texels;
  };
  std::vector<uint32_t> oddGrey = grey(3);
  oddGrey[200] ^= 0x000100u;  // green one off
  const std::vector<uint32_t> frames[] = {texture(0xFFFFFF, 1), texture(0xFFFFFF, 2), texture(0x40A0FF, 2), odd,
                                          grey(3), grey(4), oddGrey, grey(4), texture(0xFFFFFF, 1)};
  TDeviceFixture fast(72, 56), general(72, 56);
  IDirectDrawSurface7* textures[2] = {fast.Texture(16, 16, frames[0]), general.Texture(16, 16, frames[0])};
  general.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  TDeviceFixture* fixtures[2] = {&fast, &general};
  for (size_t frame = 0; frame < std::size(frames); ++frame) {
    std::vector<uint32_t> pixels[2];
    for (int k = 0; k < 2; ++k) {
      TDeviceFixture& f = *fixtures[k];
      TDeviceFixture::Write(textures[k], frames[frame]);
      f.Fill(0xFF204060u);
      f.device->SetTexture(0, textures[k]);
      f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
      f.device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFG_LINEAR);
      f.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
      ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, list.data(), DWORD(list.size()), 0), D3D_OK);
      pixels[k] = f.Pixels();
    }
    EXPECT_EQ(pixels[0], pixels[1]) << "frame " << frame;
  }
}

TEST(Raster, DirectionalLightShadesAMesh) {
  TDeviceFixture f(8, 8);
  f.Fill(0);
  f.device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
  D3DXMATRIX proj;
  D3DXMatrixOrthoOffCenterLH(&proj, -0.5f, 7.5f, 7.5f, -0.5f, 0.0f, 1.0f);
  f.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
  D3DMATERIAL7 mat{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 1};
  f.device->SetMaterial(&mat);
  D3DLIGHT7 light{};
  light.dltType = D3DLIGHT_DIRECTIONAL;
  light.dcvDiffuse = {1.0f, 0.5f, 0.0f, 1.0f};
  light.dvDirection = {0, 0, 1};  // facing the normal (0, 0, -1) head on
  f.device->SetLight(0, &light);
  f.device->LightEnable(0, TRUE);
  D3DVERTEX v[4] = {{-1, -1, 0.5f, 0, 0, -1, 0, 0}, {9, -1, 0.5f, 0, 0, -1, 0, 0}, {9, 9, 0.5f, 0, 0, -1, 0, 0},
                    {-1, 9, 0.5f, 0, 0, -1, 0, 0}};
  ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_VERTEX, v, 4, 0), D3D_OK);
  uint32_t p = f.Pixel(4, 4);
  EXPECT_EQ((p >> 16) & 0xFF, 255u);
  EXPECT_NEAR(int((p >> 8) & 0xFF), 128, 1);
  EXPECT_EQ(p & 0xFF, 0u);
}

TEST(Raster, TextureCoordinatesArePerspectiveCorrect) {
  // The right edge is four times as far away (rhw 0.25): at 60 % of the width the
  // texture coordinate is 0.15 / 0.55, still in the first texel; affine would give 0.6.
  TDeviceFixture f(10, 1);
  f.device->SetTexture(0, f.Texture(2, 1, {0xFFFF0000u, 0xFF0000FFu}));
  f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  f.device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  D3DTLVERTEX v[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0, 0}, {9.5f, -0.5f, 0.5f, 0.25f, 0xFFFFFFFFu, 0, 1, 0},
                      {9.5f, 0.5f, 0.5f, 0.25f, 0xFFFFFFFFu, 0, 1, 1}, {-0.5f, 0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0, 1}};
  ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4, 0), D3D_OK);
  EXPECT_EQ(f.Pixel(5, 0), 0xFFFF0000u);
  EXPECT_EQ(f.Pixel(9, 0), 0xFF0000FFu);
}

TEST(Raster, PointsAndLinesDrawOnePixelPerStepWithoutTheLastOne) {
  TDeviceFixture f(8, 4);
  f.Fill(0);
  D3DTLVERTEX points[3] = {{1.0f, 1.0f, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {2.49f, 2.51f, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                           {-3.0f, 1.0f, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
  ASSERT_EQ(f.device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, 3, 0), D3D_OK);
  EXPECT_EQ(f.Pixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(2, 3), 0xFFFFFFFFu);
  f.Fill(0);
  D3DTLVERTEX line[2] = {{0.0f, 0.0f, 0, 1, 0xFF00FF00u, 0, 0, 0}, {6.0f, 0.0f, 0, 1, 0xFF00FF00u, 0, 0, 0}};
  ASSERT_EQ(f.device->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, line, 2, 0), D3D_OK);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(f.Pixel(x, 0), x < 6 ? 0xFF00FF00u : 0xFF000000u) << x;
}

TEST(Raster, AnEnormousLineOnlyVisitsThePixelsNearTheTarget) {
  TDeviceFixture f(8, 4);
  f.Fill(0);
  D3DTLVERTEX line[2] = {{-1e9f, 2.0f, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {1e9f, 2.0f, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
  ASSERT_EQ(f.device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, line, 2, 0), D3D_OK);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(f.Pixel(x, 2), 0xFFFFFFFFu) << x;
  EXPECT_EQ(f.Pixel(3, 1), 0xFF000000u);
}

namespace {

// A quad's corners and how it is handed to the device.
struct TQuadShape {
  float x[4], y[4];
};

// Random quads of every kind the quad path meets or must refuse: rectangles, turned and
// sheared parallelograms, other convex quads, concave ones and corners on pixel centres.
TQuadShape RandomQuad(std::mt19937& rng, int kind) {
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  TQuadShape q;
  const float cx = uniform(-10, 90), cy = uniform(-10, 70);
  const float w = uniform(0.3f, 30), h = uniform(0.3f, 30), a = uniform(0, 6.3f);
  const float ex[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, ey[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
  const float shear = kind == 2 ? uniform(-1.5f, 1.5f) : 0.0f;
  for (int k = 0; k < 4; ++k) {
    float px = ex[k] * w + shear * ey[k] * h, py = ey[k] * h;
    if (kind >= 1) {
      const float rx = px * std::cos(a) - py * std::sin(a), ry = px * std::sin(a) + py * std::cos(a);
      px = rx, py = ry;
    }
    if (kind == 3) px += uniform(-0.3f, 0.3f) * w, py += uniform(-0.3f, 0.3f) * h;  // convex or not
    q.x[k] = cx + px;
    q.y[k] = cy + py;
    if (kind == 4) q.x[k] = std::round(q.x[k] * 2) / 2, q.y[k] = std::round(q.y[k] * 2) / 2;  // ties with centres
  }
  if (kind == 5) q.x[2] = q.x[0] + 0.2f * (q.x[2] - q.x[0]), q.y[2] = q.y[0] + 0.2f * (q.y[2] - q.y[0]);  // concave
  return q;
}

}  // namespace

TEST(Raster, QuadPathCoversExactlyThePixelsOfItsTwoTriangles) {
  // Each quad alone on black, white at half alpha added: a pixel drawn twice or missed
  // shows. Drawn as a pair in either order the device joins, against its two triangles
  // drawn by separate calls (never joined).
  std::mt19937 rng(23);
  int checked = 0;
  for (int q = 0; q < 360; ++q) {
    const TQuadShape s = RandomQuad(rng, q % 6);
    auto vertex = [&](int k) { return D3DTLVERTEX{s.x[k], s.y[k], 0.5f, 1, 0x80FFFFFFu, 0, 0, 0}; };
    // Order 0: (0, 1, 2) (0, 2, 3). Order 1, as particles come: (0, 1, 3) (1, 2, 3).
    const int orders[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 1, 3, 1, 2, 3}};
    for (const auto& order : orders) {
      std::vector<uint32_t> result[2];
      for (int pass = 0; pass < 2; ++pass) {
        TDeviceFixture f(96, 80);
        f.Fill(0);
        f.device->SetRenderState(D3DRENDERSTATE_CULLMODE, q % 3 == 0 ? D3DCULL_CW : D3DCULL_NONE);
        f.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        D3DTLVERTEX v[6];
        for (int i = 0; i < 6; ++i) v[i] = vertex(order[i]);
        if (pass == 0) {
          ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 6, 0), D3D_OK);
        } else {
          ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), D3D_OK);
          ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v + 3, 3, 0), D3D_OK);
        }
        result[pass] = f.Pixels();
      }
      int different = 0, first = -1;
      for (size_t i = 0; i < result[0].size(); ++i)
        if (result[0][i] != result[1][i]) {
          if (first < 0) first = int(i);
          ++different;
        }
      ++checked;
      EXPECT_EQ(different, 0) << "quad " << q << " kind " << q % 6 << " order " << order[3] << " first at (" << first % 96
                              << ", " << first / 96 << "): " << std::hex << (first >= 0 ? result[0][size_t(first)] : 0u)
                              << " vs " << (first >= 0 ? result[1][size_t(first)] : 0u);
    }
  }
  EXPECT_EQ(checked, 720);
}

TEST(Raster, BandsOnSeveralThreadsDrawTheSamePixelsAsOneThread) {
  // A particle-like scene: textured, turned and scaled quads in the order particles come
  // (indexed), then Gouraud triangles, then the quads through a projection, blended. Drawn on one thread and in bands, through
  // the fast spans and the general path: every result is the same.
  std::mt19937 texRng(9);
  std::vector<uint32_t> texels(16 * 16);
  for (uint32_t& t : texels) t = texRng();
  std::vector<D3DTLVERTEX> quads, triangles;
  std::vector<WORD> indices;
  std::mt19937 rng(31);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int q = 0; q < 120; ++q) {
    const float cx = uniform(-20, 220), cy = uniform(-20, 180), size = uniform(4, 48), a = uniform(0, 6.3f);
    const float ux = std::cos(a), uy = std::sin(a);
    const uint32_t color = rng() | 0x10000000u;
    const WORD b = WORD(quads.size());
    const float corner[4][4] = {{-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 1, 1}};
    for (const auto& k : corner)
      quads.push_back({cx - uy * size * k[0] - ux * size * k[1], cy + ux * size * k[0] - uy * size * k[1], 0.5f, 1, color,
                       0, k[2], k[3]});
    for (int i : {0, 1, 2, 1, 3, 2}) indices.push_back(WORD(b + i));
  }
  // The same quads again as untransformed vertices through a projection, every seventh
  // with corners behind the near plane (cut there, its screen rows unknown beforehand).
  std::vector<D3DLVERTEX> projected;
  for (size_t k = 0; k < quads.size(); ++k) {
    const D3DTLVERTEX& q = quads[k];
    const float z = (k / 4) % 7 == 0 && k % 2 == 1 ? -0.5f : 0.25f;
    projected.push_back({q.sx + 3, q.sy - 5, z, 0, q.color ^ 0x00FF00FFu, 0, q.tu, q.tv});
  }
  for (int t = 0; t < 40 * 3; ++t)
    triangles.push_back({uniform(-20, 220), uniform(-20, 180), 0.5f, 1, uint32_t(rng()) | 0x20000000u, 0, uniform(-1, 2),
                         uniform(-1, 2)});
  D3DTLVERTEX fill[4] = {{-0.5f, -0.5f, 0.5f, 1, 0x80FF0000u, 0, 0, 0}, {199.5f, -0.5f, 0.5f, 1, 0x8000FF00u, 0, 3, 0},
                         {199.5f, 159.5f, 0.5f, 1, 0x800000FFu, 0, 3, 2}, {-0.5f, 159.5f, 0.5f, 1, 0x80FFFFFFu, 0, 0, 2}};
  D3DTLVERTEX fillList[6] = {fill[0], fill[1], fill[2], fill[0], fill[2], fill[3]};
  for (D3DTLVERTEX& v : fillList) v.color ^= 0x00A0A0A0u;
  std::vector<WORD> mixed;
  for (WORD b = 0; b + 3 < WORD(projected.size()); b = WORD(b + 4)) {
    const bool turned = b % 8 == 4;  // every other quad wound the other way round
    static const int kOrder[2][6] = {{0, 1, 3, 0, 3, 2}, {0, 2, 3, 0, 3, 1}};
    for (int i : kOrder[turned]) mixed.push_back(WORD(b + i));
    if (b % 36 == 0) mixed.insert(mixed.end(), {WORD(b), WORD(b + 2), WORD(b + 1)});
  }
  struct TRun {
    int threads;
    bool general;
  };
  const TRun runs[] = {{1, false}, {0, false}, {3, false}, {16, false}, {1, true}, {5, true}};
  for (DWORD filter : {D3DTFG_LINEAR, D3DTFG_POINT})
  for (DWORD dest : {DWORD(D3DBLEND_ONE), DWORD(D3DBLEND_INVSRCALPHA)}) {
    std::vector<uint32_t> reference;
    for (const TRun& run : runs) {
      QoSetRasterThreads(run.threads);
      TDeviceFixture f(200, 160);
      f.Fill(0xFF203040u);
      f.device->SetTexture(0, f.Texture(16, 16, texels));
      f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
      f.device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
      f.Blend(D3DBLEND_SRCALPHA, dest);
      f.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, run.general);
      // A fill of the whole target in few vertices (as a fan, then as a list of two
      // triangles): large enough to be drawn in bands too.
      ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, fill, 4, 0), D3D_OK);
      ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, fillList, 6, 0), D3D_OK);
      ASSERT_EQ(f.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quads.data(), DWORD(quads.size()),
                                               indices.data(), DWORD(indices.size()), 0),
                D3D_OK);
      ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, triangles.data(), DWORD(triangles.size()), 0),
                D3D_OK);
      D3DXMATRIX proj;
      D3DXMatrixOrthoOffCenterLH(&proj, -0.5f, 199.5f, 159.5f, -0.5f, 0.0f, 1.0f);
      f.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
      f.device->SetRenderState(D3DRENDERSTATE_CLIPPING, TRUE);
      ASSERT_EQ(f.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, projected.data(),
                                               DWORD(projected.size()), indices.data(), DWORD(indices.size()), 0),
                D3D_OK);
      // The quads again with corners in the other pairing, (a, b, c) (a, c, d), half of
      // them wound the other way, a lone triangle after every ninth so pairs fall across
      // the runs the list is set up in; culled one way round.
      f.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
      ASSERT_EQ(f.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, projected.data(),
                                               DWORD(projected.size()), mixed.data(), DWORD(mixed.size()), 0),
                D3D_OK);
      std::vector<uint32_t> pixels = f.Pixels();
      if (reference.empty()) {
        reference = pixels;
        continue;
      }
      int different = 0;
      for (size_t i = 0; i < pixels.size(); ++i) different += pixels[i] != reference[i];
      EXPECT_EQ(different, 0) << "threads " << run.threads << (run.general ? " general path" : " fast spans") << " filter "
                              << filter << " dest blend " << dest;
    }
  }
  QoSetRasterThreads(0);
  cpu_set_t cores;  // the cores this process may run on, fewer than the machine's under taskset
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  EXPECT_EQ(QoRasterBands(600), std::min(16, CPU_COUNT(&cores)));
  QoSetRasterThreads(1);
  EXPECT_EQ(QoRasterBands(600), 1);
  QoSetRasterThreads(4);
  EXPECT_EQ(QoRasterBands(600), 4);
  EXPECT_EQ(QoRasterBands(40), 1) << "a band keeps a few dozen rows";
  QoSetRasterThreads(0);
}

namespace {

// A square of side `size` turned by `angle` round (cx, cy), as the triangles (a, b, c)
// (a, c, d) of a list, the whole texture across it.
void AddTurnedQuad(std::vector<D3DTLVERTEX>* out, float cx, float cy, float size, float angle, uint32_t color) {
  const float ux = std::cos(angle) * size / 2, uy = std::sin(angle) * size / 2;
  const D3DTLVERTEX c[4] = {{cx - ux + uy, cy - uy - ux, 0.5f, 1, color, 0, 0, 0},
                            {cx + ux + uy, cy + uy - ux, 0.5f, 1, color, 0, 1, 0},
                            {cx + ux - uy, cy + uy + ux, 0.5f, 1, color, 0, 1, 1},
                            {cx - ux - uy, cy - uy + ux, 0.5f, 1, color, 0, 0, 1}};
  for (int i : {0, 1, 2, 0, 2, 3}) out->push_back(c[i]);
}

}  // namespace

TEST(Raster, BandsWithinAViewportDrawTheSamePixelsAsOneThread) {
  // Turned quads and lone triangles reaching past a viewport that starts below the
  // target's top: each band draws the primitives filed under its own rows of the viewport.
  std::mt19937 rng(57);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  std::vector<D3DTLVERTEX> vertices;
  for (int q = 0; q < 200; ++q) {
    const float cx = uniform(-10, 210), cy = uniform(20, 290), size = uniform(3, 40), a = uniform(0, 6.3f);
    AddTurnedQuad(&vertices, cx, cy, size, a, uint32_t(rng()) | 0x30000000u);
    // A lone triangle with a level top or bottom edge: its first or last row is wide, so
    // a band missing it loses pixels.
    const float x = uniform(-10, 200), y = uniform(20, 290), w = uniform(4, 30), h = q % 2 ? -uniform(4, 30) : uniform(4, 30);
    const uint32_t tint = rng() | 0x30000000u;
    const float corner[3][2] = {{0, 0}, {w, 0}, {w / 2, h}};
    for (const auto& k : corner) vertices.push_back({x + k[0], y + k[1], 0.5f, 1, tint, 0, 0.5f, 0.5f});
  }
  std::vector<uint32_t> texels(8 * 8);
  for (uint32_t& t : texels) t = rng();
  std::vector<uint32_t> reference;
  for (int threads : {1, 4, 16}) {
    QoSetRasterThreads(threads);
    TDeviceFixture f(200, 300);
    f.Fill(0xFF102030u);
    D3DVIEWPORT7 vp{7, 45, 180, 220, 0.0f, 1.0f};
    ASSERT_EQ(f.device->SetViewport(&vp), D3D_OK);
    f.device->SetTexture(0, f.Texture(8, 8, texels));
    f.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, vertices.data(), DWORD(vertices.size()), 0),
              D3D_OK);
    if (reference.empty()) {
      reference = f.Pixels();
      continue;
    }
    const std::vector<uint32_t> pixels = f.Pixels();
    int different = 0;
    for (size_t i = 0; i < pixels.size(); ++i) different += pixels[i] != reference[i];
    EXPECT_EQ(different, 0) << "threads " << threads;
  }
  QoSetRasterThreads(0);
}

TEST(Raster, BandsTransformManyVerticesOnTheThreadsAsOneThreadDoes) {
  // Draws with enough vertices that they are transformed in runs on the threads: quads
  // through a projection, some with corners behind the near plane, and lit triangles;
  // vertex counts that the threads do not share evenly. Every thread count gives the
  // pixels of one thread.
  std::mt19937 rng(77);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  struct TCase {
    const char* name;
    DWORD quads;
    bool lit;
  };
  const TCase cases[] = {{"projected quads", 1025, false}, {"lit triangles", 1600, true}};
  for (const TCase& c : cases) {
    std::vector<D3DLVERTEX> coloured;
    std::vector<D3DVERTEX> lit;
    std::vector<WORD> indices;
    for (DWORD q = 0; q < c.quads; ++q) {
      const float x = uniform(-20, 250), y = uniform(-20, 190), size = uniform(2, 20), a = uniform(0, 6.3f);
      const float ux = std::cos(a) * size, uy = std::sin(a) * size;
      const float z = q % 11 == 0 ? -0.25f : uniform(0.1f, 0.9f);
      const float corner[4][2] = {{x, y}, {x + ux, y + uy}, {x + ux - uy, y + uy + ux}, {x - uy, y + ux}};
      const WORD base = WORD(c.lit ? lit.size() : coloured.size());
      const uint32_t color = uint32_t(rng()) | 0x40000000u;
      for (int k = 0; k < 4; ++k) {
        const float* p = corner[k];
        if (c.lit) {
          lit.push_back({p[0], p[1], k == 2 ? z : 0.5f, uniform(-1, 1), uniform(-1, 1), -1, float(k & 1), float(k >> 1)});
        } else {
          coloured.push_back({p[0], p[1], k == 0 ? z : 0.5f, 0, color, 0, float(k & 1), float(k >> 1)});
        }
      }
      for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(WORD(base + i));
    }
    std::vector<uint32_t> reference;
    for (int threads : {1, 0, 3}) {
      QoSetRasterThreads(threads);
      TDeviceFixture f(240, 180);
      f.Fill(0xFF000000u);
      f.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
      D3DXMATRIX proj;
      D3DXMatrixOrthoOffCenterLH(&proj, -0.5f, 239.5f, 179.5f, -0.5f, 0.0f, 1.0f);
      f.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
      if (c.lit) {
        f.device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
        D3DMATERIAL7 mat{{0.9f, 0.7f, 0.5f, 0.6f}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, {0.1f, 0, 0, 1}, 1};
        f.device->SetMaterial(&mat);
        D3DLIGHT7 light{};
        light.dltType = D3DLIGHT_POINT;
        light.dcvDiffuse = {1.0f, 0.8f, 0.6f, 1.0f};
        light.dvPosition = {120, 90, -50};
        light.dvAttenuation0 = 1;
        light.dvAttenuation1 = 0.01f;
        f.device->SetLight(0, &light);
        f.device->LightEnable(0, TRUE);
        ASSERT_EQ(f.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, lit.data(), DWORD(lit.size()),
                                                 indices.data(), DWORD(indices.size()), 0),
                  D3D_OK);
      } else {
        ASSERT_EQ(f.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, coloured.data(),
                                                 DWORD(coloured.size()), indices.data(), DWORD(indices.size()), 0),
                  D3D_OK);
      }
      const std::vector<uint32_t> pixels = f.Pixels();
      if (reference.empty()) {
        reference = pixels;
        EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0xFF000000u), 0) << c.name;
        EXPECT_LT(std::count(pixels.begin(), pixels.end(), 0xFF000000u), ptrdiff_t(pixels.size() / 2)) << c.name;
        continue;
      }
      int different = 0;
      for (size_t i = 0; i < pixels.size(); ++i) different += pixels[i] != reference[i];
      EXPECT_EQ(different, 0) << c.name << ", threads " << threads;
    }
  }
  QoSetRasterThreads(0);
}

TEST(Raster, BandsRunEachBandOnceOnNoMoreThanTheSetThreads) {
  // Draws back to back (a thread late from one must not take a band of the next), after
  // the threads have gone to sleep, told another draw follows or not, and with more bands
  // than threads or than one hand-out of the pool holds.
  struct TCase {
    int threads, bands, draws;
    int pauseMs;  // between draws
    bool more;    // each draw says another follows
  };
  const TCase cases[] = {{1, 5, 3, 0, false},  {3, 3, 50, 0, false}, {3, 40, 50, 0, true}, {0, 16, 50, 0, false},
                         {2, 9, 3, 20, false}, {0, 8, 3, 20, true},  {4, 70000, 2, 0, false}};
  for (const TCase& c : cases) {
    QoSetRasterThreads(c.threads);
    const size_t allowed = size_t(std::min(c.bands, QoRasterThreads()));
    for (int draw = 0; draw < c.draws; ++draw) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(c.bands));
      std::mutex mutex;
      std::vector<std::thread::id> threads;
      QoRunBands(c.bands, [&](int band) {
        runs[size_t(band)].fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex);
        if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
          threads.push_back(std::this_thread::get_id());
      }, c.more);
      int wrong = 0;
      for (const std::atomic<int>& r : runs) wrong += r.load() != 1;
      EXPECT_EQ(wrong, 0) << c.bands << " bands on " << c.threads << " threads, draw " << draw;
      EXPECT_LE(threads.size(), allowed) << c.bands << " bands on " << c.threads << " threads";
      std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
    }
  }
  QoSetRasterThreads(0);
}

TEST(Raster, BandsShareTheWeightedRowsEqually) {
  struct TCase {
    const char* name;
    std::vector<uint32_t> weights;
    int top, bands;
    std::vector<int> edges;
  };
  const TCase cases[] = {
      {"no weight: equal rows", std::vector<uint32_t>(8, 0), 10, 4, {10, 12, 14, 16, 18}},
      {"even weight: equal rows", std::vector<uint32_t>(8, 3), 0, 2, {0, 4, 8}},
      {"work in the middle rows only", {0, 0, 0, 5, 5, 5, 5, 0, 0, 0}, 0, 2, {0, 5, 10}},
      {"one heavy row goes whole to one band", {1, 1, 100, 1, 1}, 0, 3, {0, 2, 3, 5}},
      {"more bands than busy rows leaves some empty", {0, 9, 0, 0}, 0, 3, {0, 1, 2, 4}},
  };
  for (const TCase& c : cases) EXPECT_EQ(QoBalancedBands(c.weights, c.top, c.bands), c.edges) << c.name;
}

TEST(Raster, BandsKeepTheirEdgesOffRowsThatAreCostlyToCut) {
  // Even work on every row: the edge goes to the middle unless cutting there costs more
  // than moving it a row or two.
  struct TCase {
    const char* name;
    std::vector<uint32_t> cuts;
    std::vector<int> edges;
  };
  const std::vector<uint32_t> even(12, 10);
  const TCase cases[] = {
      {"no cuts", std::vector<uint32_t>(12, 0), {0, 6, 12}},
      {"cheap cuts everywhere", std::vector<uint32_t>(12, 1), {0, 6, 12}},
      {"a costly cut in the middle", {0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 0, 0}, {0, 7, 12}},
      {"costly cuts around the middle", {0, 0, 0, 0, 0, 90, 90, 90, 0, 0, 0, 0}, {0, 8, 12}},
      {"cuts too costly to make: one band, the other empty", std::vector<uint32_t>(12, 500), {0, 12, 12}},
  };
  for (const TCase& c : cases) EXPECT_EQ(QoBalancedBands(even, c.cuts, 0, 2), c.edges) << c.name;
  // Three bands within a viewport's rows (from 40), one row too heavy to share.
  EXPECT_EQ(QoBalancedBands({5, 5, 60, 5, 5, 5}, std::vector<uint32_t>(6, 2), 40, 3), (std::vector<int>{40, 42, 43, 46}));
}

TEST(Raster, ListsHeldBackForBandsAreDrawnBeforeTheirSurfacesAreReadOrChanged) {
  // Large lists drawn one after another may wait to be drawn together: the target read in
  // the middle of the scene, a texture rewritten between two lists and a state changed
  // between two others must each find them drawn, as on one thread. With the threads left
  // to the cores, lists covering few pixels are drawn on the calling thread at the end.
  std::mt19937 rng(91);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto list = [&](int quads) {
    std::vector<D3DTLVERTEX> v;
    for (int q = 0; q < quads; ++q) {
      const float cx = uniform(0, 200), cy = uniform(0, 160), size = uniform(4, 30), a = uniform(0, 6.3f);
      AddTurnedQuad(&v, cx, cy, size, a, uint32_t(rng()) | 0x40000000u);
    }
    return v;
  };
  const std::vector<D3DTLVERTEX> lists[4] = {list(150), list(150), list(150), list(150)};
  std::vector<D3DTLVERTEX> large;  // over a million pixels: drawn in bands
  for (int k = 0; k < 40; ++k) large.insert(large.end(), lists[k % 4].begin(), lists[k % 4].end());
  std::vector<uint32_t> before(8 * 8), after(8 * 8);
  for (uint32_t& t : before) t = rng();
  for (uint32_t& t : after) t = rng();
  std::vector<uint32_t> reference[2];
  for (int threads : {1, 0, 4}) {
    QoSetRasterThreads(threads);
    TDeviceFixture f(200, 160);
    f.Fill(0xFF101820u);
    IDirectDrawSurface7* texture = f.Texture(8, 8, before);
    f.device->SetTexture(0, texture);
    f.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    auto draw = [&](const std::vector<D3DTLVERTEX>& v) {
      return f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(v.data()),
                                     DWORD(v.size()), 0);
    };
    ASSERT_EQ(draw(lists[0]), D3D_OK);
    ASSERT_EQ(draw(lists[1]), D3D_OK);
    const std::vector<uint32_t> midScene = f.Pixels();
    ASSERT_EQ(draw(lists[2]), D3D_OK);
    TDeviceFixture::Write(texture, after);
    ASSERT_EQ(draw(lists[3]), D3D_OK);
    f.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(draw(lists[0]), D3D_OK);
    ASSERT_EQ(draw(large), D3D_OK);
    const std::vector<uint32_t> pixels[2] = {midScene, f.Pixels()};
    for (int k = 0; k < 2; ++k) {
      if (threads == 1) {
        reference[k] = pixels[k];
        continue;
      }
      int different = 0;
      for (size_t i = 0; i < pixels[k].size(); ++i) different += pixels[k][i] != reference[k][i];
      EXPECT_EQ(different, 0) << "threads " << threads << (k == 0 ? ", read in the scene" : ", at its end");
    }
  }
  QoSetRasterThreads(0);
}

TEST(Raster, DrawsThatOnlyAddToTheTargetAreSumsInAnyOrder) {
  // Only a blend that adds a term of the source alone, without depth, onto 32-bit pixels
  // gives the same bytes whatever order its primitives are drawn in.
  auto state = [](bool blend, uint32_t src, uint32_t dest, TQoPixelKind target, bool depth) {
    TQoRasterState st;
    st.blend = blend;
    st.srcBlend = src;
    st.destBlend = dest;
    st.targetLayout = TQoPixelLayout(QoMakePixelFormat(target));
    static uint8_t depthBytes[4];
    st.depth = depth ? depthBytes : nullptr;
    return st;
  };
  struct TCase {
    const char* name;
    TQoRasterState st;
    bool sums;
  };
  const TCase cases[] = {
      {"additive", state(true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, TQoPixelKind::kX8R8G8B8, false), true},
      {"additive onto alpha", state(true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, TQoPixelKind::kA8R8G8B8, false), true},
      {"source colour added", state(true, D3DBLEND_SRCCOLOR, D3DBLEND_ONE, TQoPixelKind::kX8R8G8B8, false), true},
      {"inverse source alpha added", state(true, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, TQoPixelKind::kX8R8G8B8, false), true},
      {"normal blend", state(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TQoPixelKind::kX8R8G8B8, false), false},
      {"source factor reads the target", state(true, D3DBLEND_DESTCOLOR, D3DBLEND_ONE, TQoPixelKind::kX8R8G8B8, false), false},
      {"saturating source factor", state(true, D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, TQoPixelKind::kA8R8G8B8, false), false},
      {"not blended", state(false, D3DBLEND_SRCALPHA, D3DBLEND_ONE, TQoPixelKind::kX8R8G8B8, false), false},
      {"depth tested", state(true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, TQoPixelKind::kX8R8G8B8, true), false},
      {"16-bit target rounds each sum", state(true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, TQoPixelKind::kR5G6B5, false), false},
  };
  for (const TCase& c : cases) EXPECT_EQ(QoDrawsSums(c.st), c.sums) << c.name;
}

TEST(Raster, SumsPayWhenTheImagesAddedAreSmallBesideThePixelsDrawn) {
  // Eight images over where the lists reach (within the clip, a pixel to spare) against
  // the pixels drawn: a crowded effect pays, one spread thin over the screen does not.
  TQoRasterState st;
  st.clipLeft = 0, st.clipTop = 0, st.clipRight = 800, st.clipBottom = 600;
  auto reach = [](float left, float top, float right, float bottom) {
    TQoReach r;
    r.Add(left, top);
    r.Add(right, bottom);
    return r;
  };
  TQoReach unknown = reach(100, 100, 200, 200);
  unknown.Add(NAN, 150);  // a vertex cut at the near plane: the whole clip
  struct TCase {
    const char* name;
    TQoReach reach;
    double pixels;
    bool pays;
  };
  const TCase cases[] = {
      {"a fountain: 150 x 230 pixels, 4 million drawn", reach(325, 128, 475, 358), 4e6, true},
      {"the whole screen, a million drawn", reach(-10, -10, 810, 610), 1e6, false},
      {"the whole screen, 16 million drawn", reach(0, 0, 800, 600), 16e6, true},
      {"reaching far off screen: clipped", reach(-1e6f, 280, 1e6f, 300), 1e6, true},
      {"a place not known", unknown, 1e6, false},
      {"nothing drawn", reach(10, 10, 20, 20), 0, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(QoSumsPay(c.reach, st, c.pixels, 8), c.pays) << c.name;
}

TEST(Raster, SumsDrawnOnSeveralThreadsGiveThePixelsOfOneThread) {
  // Additive lists drawn as sums, each thread drawing whole primitives into an image of
  // its own: clusters of turned quads inside the target and past a viewport's sides,
  // layers saturating, an alpha target, lone triangles and quads cut at the near plane
  // (where they reach is not known beforehand), fewer primitives than a thread's run,
  // drawn as several lists joined one after another. Every thread count gives the pixels
  // of one thread; a second list drawn after a state change finds the images cleared.
  struct TCase {
    const char* name;
    TQoPixelKind target;
    D3DVIEWPORT7 viewport;
    DWORD srcBlend;
    float cx, cy, spread;  // where the quads gather
    int quads;
    uint32_t colorOr;  // bright colours saturate
    bool nearCut;      // some quads through a projection, a corner behind the near plane
  };
  const D3DVIEWPORT7 whole{0, 0, 160, 120, 0.0f, 1.0f}, corner{20, 30, 100, 60, 0.0f, 1.0f};
  const TCase cases[] = {
      {"a dense cluster inside the target", TQoPixelKind::kX8R8G8B8, whole, D3DBLEND_SRCALPHA, 70, 50, 8, 600, 0x20000000u, false},
      {"a cluster over a viewport's corner", TQoPixelKind::kX8R8G8B8, corner, D3DBLEND_SRCALPHA, 25, 35, 20, 400, 0x20000000u, false},
      {"layers saturating on an alpha target", TQoPixelKind::kA8R8G8B8, whole, D3DBLEND_SRCALPHA, 100, 60, 12, 500, 0xC0C0C0C0u, false},
      {"the general path's factors", TQoPixelKind::kA8R8G8B8, whole, D3DBLEND_INVSRCALPHA, 80, 70, 15, 300, 0x10000000u, false},
      {"cut at the near plane", TQoPixelKind::kX8R8G8B8, whole, D3DBLEND_SRCALPHA, 60, 60, 30, 300, 0x20000000u, true},
      {"fewer primitives than a run", TQoPixelKind::kX8R8G8B8, whole, D3DBLEND_SRCALPHA, 120, 20, 10, 9, 0x20000000u, false},
  };
  for (const TCase& c : cases) {
    std::mt19937 rng(7);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<D3DTLVERTEX> first, second;
    for (int q = 0; q < c.quads; ++q) {
      AddTurnedQuad(&first, c.cx + uniform(-c.spread, c.spread), c.cy + uniform(-c.spread, c.spread), uniform(4, 20),
                    uniform(0, 6.3f), uint32_t(rng()) | c.colorOr);
      if (q % 7 == 0) {  // a lone triangle now and then
        const float x = c.cx + uniform(-c.spread, c.spread), y = c.cy + uniform(-c.spread, c.spread);
        const float k[3][2] = {{0, 0}, {9, 2}, {3, 8}};
        for (const auto& p : k) first.push_back({x + p[0], y + p[1], 0.5f, 1, uint32_t(rng()) | c.colorOr, 0, 0.5f, 0.5f});
      }
      AddTurnedQuad(&second, c.cy + uniform(-c.spread, c.spread), c.cx + uniform(-c.spread, c.spread), uniform(4, 20),
                    uniform(0, 6.3f), uint32_t(rng()) | c.colorOr);
    }
    std::vector<D3DLVERTEX> projected;  // the first list again, every fifth quad with a corner behind the eye
    for (size_t k = 0; c.nearCut && k < first.size(); ++k) {
      const D3DTLVERTEX& v = first[k];
      projected.push_back({v.sx, v.sy, (k / 6) % 5 == 0 && k % 6 == 1 ? -0.5f : 0.25f, 0, v.color, 0, v.tu, v.tv});
    }
    std::vector<uint32_t> texels(16 * 16);
    for (uint32_t& t : texels) t = rng();
    std::vector<uint32_t> reference;
    for (int threads : {1, 2, 5, 16}) {
      QoSetRasterThreads(threads);
      TDeviceFixture f(160, 120, c.target);
      f.Fill(0x30405060u);
      D3DVIEWPORT7 vp = c.viewport;
      ASSERT_EQ(f.device->SetViewport(&vp), D3D_OK);
      f.device->SetTexture(0, f.Texture(16, 16, texels));
      f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
      f.device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
      f.Blend(c.srcBlend, D3DBLEND_ONE);
      if (c.nearCut) {
        D3DXMATRIX proj;
        D3DXMatrixOrthoOffCenterLH(&proj, -0.5f, 159.5f, 119.5f, -0.5f, 0.0f, 1.0f);
        f.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
      }
      // The first list in five of growing size, joined into one draw.
      const size_t triangles = first.size() / 3;
      for (size_t part = 0, from = 0; part < 5; ++part) {
        const size_t to = triangles * (part + 1) * (part + 2) / 30 * 3;
        if (to == from) continue;
        const HRESULT hr = c.nearCut ? f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, projected.data() + from,
                                                               DWORD(to - from), 0)
                                     : f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, first.data() + from,
                                                               DWORD(to - from), 0);
        ASSERT_EQ(hr, D3D_OK) << c.name << ", part " << part;
        from = to;
      }
      f.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);  // draws the first list
      ASSERT_EQ(f.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, second.data(), DWORD(second.size()), 0), D3D_OK);
      const std::vector<uint32_t> pixels = f.Pixels();
      if (threads == 1) {
        reference = pixels;
        EXPECT_GT(std::count(pixels.begin(), pixels.end(), reference[0]), 0) << c.name << ": some pixels untouched";
        continue;
      }
      int different = 0, at = -1;
      for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != reference[i]) {
          if (at < 0) at = int(i);
          ++different;
        }
      EXPECT_EQ(different, 0) << c.name << ", threads " << threads << ", first at (" << at % 160 << ", " << at / 160 << ")";
    }
  }
  QoSetRasterThreads(0);
}
