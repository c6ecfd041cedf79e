// Fill rate of the software device on one thread: textured, alpha-blended 32 x 32 quads
// (as particles are drawn) into an 800 x 600 32-bit target, against memcpy of the same
// number of bytes and against pixman compositing the same tinted sprites (unfiltered,
// OVER for the normal blend, ADD for the additive one), both measured in the same run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/ddraw/d3d.h"
#include "platform/ddraw/d3dx.h"
#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/ddraw/pixelformat.h"
#include "platform/ddraw/rasterbands.h"

namespace {

// Each Quads run builds a TScene, draws its whole vertex list once per iteration, and only then
// times memcpy and a TPixmanScene for the same number of iterations. The counters therefore
// compare equal amounts of work. The scene must exist first, since the pixman side takes its
// sprite, positions and tints from the scene's pixels and vertices. A frame is 2000 quads of 1,024
// pixels, or 2,048,000 pixels, so the 480,000-pixel target is overdrawn about four times.
constexpr int kWidth = 800, kHeight = 600, kQuad = 32, kQuads = 2000;

// Holds one reference to each interface below, given back in the destructor. The vertices are a
// triangle list with six entries per quad, a layout TPixmanScene relies on.
struct TScene {
  IDirectDraw7* dd = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirect3DDevice7* device = nullptr;
  IDirectDrawSurface7* target = nullptr;
  IDirectDrawSurface7* texture = nullptr;
  std::vector<D3DTLVERTEX> vertices;
  std::vector<uint32_t> sprite;  // the texture's pixels, for pixman
  int spriteSize = 0;

  // Needs dd to be set. The caller owns the returned reference. Only the fields named in dwFlags
  // count, so the rest of the descriptor is zeroed first.
  IDirectDrawSurface7* Surface(int w, int h, TQoPixelKind kind, DWORD caps) {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = DWORD(w);
    d.dwHeight = DWORD(h);
    d.ddpfPixelFormat = QoMakePixelFormat(kind);
    d.ddsCaps.dwCaps = caps | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* s = nullptr;
    dd->CreateSurface(&d, &s, nullptr);
    return s;
  }

  // texSize: the particle texture's side; quads are always 32 x 32 pixels.
  TScene(DWORD srcBlend, DWORD destBlend, DWORD filter, int texSize = kQuad) {
    QoDDrawReset();
    DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    // The 3DDEVICE capability is what lets CreateDevice render into this surface.
    target = Surface(kWidth, kHeight, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    texture = Surface(texSize, texSize, TQoPixelKind::kA8R8G8B8, DDSCAPS_TEXTURE);
    dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d));
    d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device);
    // A soft round particle.
    DDSURFACEDESC2 d;
    texture->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
    for (int y = 0; y < texSize; ++y)
      for (int x = 0; x < texSize; ++x) {
        // Offsets are taken at texel centres and run from -0.5 to 0.5. Alpha falls linearly from
        // the middle to zero at radius 0.5, and fmax keeps the corners from going negative. For a
        // side of 32, texel (16, 16) has a radius of about 0.022, so a is about 0.956 and alpha
        // 243.
        float dx = (x + 0.5f) / texSize - 0.5f, dy = (y + 0.5f) / texSize - 0.5f;
        float a = std::fmax(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
        uint32_t alpha = uint32_t(a * 255.0f);
        // Rows are stepped by lPitch, which may be wider than the pixels in a row.
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] =
            (alpha << 24) | 0x00FFC080u;
        // The copy for pixman has no row padding, which is why its stride can be spriteSize * 4.
        // The colour is not yet multiplied by alpha.
        sprite.push_back((alpha << 24) | 0x00FFC080u);
      }
    spriteSize = texSize;
    texture->Unlock(nullptr);
    // The engine's 2-D state.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    // With a reference of 1 and GREATEREQUAL, the test drops just the pixels whose alpha came out
    // as 0.
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, srcBlend);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, destBlend);
    // Texel times vertex colour, for colour and alpha alike; the pixman side gets the same tint
    // from its mask.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Without clamping, linear filtering at a quad's edge would blend in texels from the opposite
    // side of the sprite.
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTexture(0, texture);
    // One thread: the peers below are single-threaded too.
    QoSetRasterThreads(1);
    // Quads at fractional positions, each covering exactly 32 x 32 pixel centres.
    std::mt19937 rng(1);
    // The upper limits are 767 and 567, so a quad ends at 799 or 599 at most and nothing is
    // clipped. That keeps the pixel count in Quads exact.
    std::uniform_real_distribution<float> px(0.0f, float(kWidth - kQuad - 1)), py(0.0f, float(kHeight - kQuad - 1));
    for (int i = 0; i < kQuads; ++i) {
      float x = px(rng), y = py(rng);
      // A random tint with a fixed alpha of 192, so no quad is opaque.
      D3DCOLOR c = 0xC0000000u | (rng() & 0xFFFFFF);
      // The vertices are already in screen space, and an rhw of 1 on all four corners means no
      // perspective correction is called for. The corners run clockwise from the top left.
      D3DTLVERTEX q[4] = {{x, y, 0.1f, 1, c, 0, 0, 0}, {x + kQuad, y, 0.1f, 1, c, 0, 1, 0},
                          {x + kQuad, y + kQuad, 0.1f, 1, c, 0, 1, 1}, {x, y + kQuad, 0.1f, 1, c, 0, 0, 1}};
      // Two triangles share the diagonal from corner 0 to corner 2. Corner 0 comes first, so every
      // sixth vertex is a quad's top left.
      for (int k : {0, 1, 2, 0, 2, 3}) vertices.push_back(q[k]);
    }
  }
  ~TScene() {
    QoSetRasterThreads(0);
    // The device goes before the surfaces it draws with, and dd, from which the rest was obtained,
    // goes last.
    device->Release();
    texture->Release();
    target->Release();
    d3d->Release();
    dd->Release();
  }
};

// Returns the total time, not the time per copy. Filling both vectors before the clock starts
// keeps first-touch page faults out of the result.
double MemcpySeconds(size_t bytes, int64_t iterations) {
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    // Together these two calls make the copied bytes count as used, so the compiler cannot drop
    // the memcpy.
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// pixman's peer of one frame: each quad's sprite composited at the quad's whole-pixel
// position through a solid mask of the quad's colour (component alpha, so it tints).
// Premultiplied, as pixman works; a sprite larger than the quad is scaled down to it
// without filtering.
struct TPixmanScene {
  // The pixman images point straight into these vectors, which must not be resized once the images
  // exist. The destructor drops the images before the vectors are freed.
  std::vector<uint32_t> targetPixels, spritePixels;
  pixman_image_t* target = nullptr;
  pixman_image_t* sprite = nullptr;
  std::vector<pixman_image_t*> tints;
  std::vector<int> xs, ys;
  pixman_op_t op;

  TPixmanScene(const TScene& scene, pixman_op_t compositeOp) : op(compositeOp) {
    targetPixels.assign(size_t(kWidth) * kHeight, 0xFF204060u);
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, targetPixels.data(), kWidth * 4);
    for (uint32_t p : scene.sprite) {  // premultiplied
      const uint32_t a = p >> 24;
      // Adding 127 before dividing by 255 rounds to nearest. For example 0x80FFC080 has alpha 128,
      // and its channels 255, 192 and 128 become 128, 96 and 64, giving 0x80806040.
      uint32_t q = a << 24;
      for (int s = 0; s < 24; s += 8) q |= ((((p >> s) & 0xFF) * a + 127) / 255) << s;
      spritePixels.push_back(q);
    }
    const int n = scene.spriteSize;
    sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, n, spritePixels.data(), n * 4);
    if (n != kQuad) {
      pixman_transform_t t;
      // A pixman transform maps target coordinates to source coordinates, so shrinking takes a
      // factor above 1: a 64-pixel sprite gives 2, a step of two texels per target pixel.
      pixman_transform_init_scale(&t, pixman_double_to_fixed(double(n) / kQuad), pixman_double_to_fixed(double(n) / kQuad));
      pixman_image_set_transform(sprite, &t);
      pixman_image_set_filter(sprite, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    for (size_t i = 0; i < scene.vertices.size(); i += 6) {
      const D3DTLVERTEX& v = scene.vertices[i];
      // Positions are never negative, so the cast rounds down to the whole pixel.
      xs.push_back(int(v.sx));
      ys.push_back(int(v.sy));
      const uint32_t c = v.color, a = c >> 24;
      // The tint is premultiplied too, then widened to 16 bits; 257 maps 255 to exactly 65535. A
      // channel of 255 under alpha 192 becomes 192, then 49344.
      auto channel = [&](int s) { return uint16_t((((c >> s) & 0xFF) * a / 255) * 257); };
      const pixman_color_t color = {channel(16), channel(8), channel(0), uint16_t(a * 257)};
      pixman_image_t* tint = pixman_image_create_solid_fill(&color);
      // Makes the mask scale red, green and blue separately. Otherwise only its alpha would apply
      // and the sprite would keep its own colour.
      pixman_image_set_component_alpha(tint, 1);
      tints.push_back(tint);
    }
  }
  ~TPixmanScene() {
    for (pixman_image_t* t : tints) pixman_image_unref(t);
    pixman_image_unref(sprite);
    pixman_image_unref(target);
  }
  void Frame() {
    for (size_t i = 0; i < tints.size(); ++i)
      pixman_image_composite32(op, sprite, tints[i], target, 0, 0, 0, 0, xs[i], ys[i], kQuad, kQuad);
  }
  double Seconds(int64_t iterations) {
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < iterations; ++i) {
      Frame();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// The peers run after the loop because the iteration count is settled only then. Their time does
// not enter the benchmark's own timing.
void Quads(benchmark::State& state, DWORD srcBlend, DWORD destBlend, DWORD filter, int texSize = kQuad) {
  TScene scene(srcBlend, destBlend, filter, texSize);
  scene.device->BeginScene();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, scene.vertices.data(),
                                DWORD(scene.vertices.size()), 0);
    benchmark::ClobberMemory();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  scene.device->EndScene();
  const double pixels = double(kQuads) * kQuad * kQuad * double(state.iterations());
  const double floor = MemcpySeconds(size_t(kQuads) * kQuad * kQuad * 4, state.iterations());
  // Both operators expect premultiplied sources, so OVER equals SRCALPHA with INVSRCALPHA, and ADD
  // equals SRCALPHA with ONE. A destBlend other than ONE gets OVER.
  TPixmanScene peer(scene, destBlend == D3DBLEND_ONE ? PIXMAN_OP_ADD : PIXMAN_OP_OVER);
  const double pixman = peer.Seconds(state.iterations());
  state.counters["Mpix/s"] = pixels / seconds / 1e6;
  state.counters["memcpy Mpix/s"] = pixels / floor / 1e6;
  // Drawing speed as a share of memcpy speed: 0.5 means the frame took twice as long as copying
  // its bytes.
  state.counters["ratio"] = floor / seconds;
  state.counters["pixman Mpix/s"] = pixels / pixman / 1e6;
  state.counters["x_pixman"] = pixman / seconds;  // above 1: faster than pixman
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(kQuads) * kQuad * kQuad * 4;
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  // kIsRate divides by the measured time, so the value passed is a total: 2.048 million pixels per
  // iteration.
  state.counters["Mpix/s"] = benchmark::Counter(double(bytes / 4) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// The last argument is left out here, so texSize takes its default and texels map one to one onto
// pixels.
BENCHMARK_CAPTURE(Quads, mode0_normal_point, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTFG_POINT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, mode0_normal_linear, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTFG_LINEAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, mode2_additive_point, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTFG_POINT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, mode2_additive_linear, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTFG_LINEAR)->Unit(benchmark::kMillisecond);
// A 64 x 64 texture shrunk onto the same quads: texels are fetched one by one.
BENCHMARK_CAPTURE(Quads, mode2_additive_linear_scaled, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTFG_LINEAR, 64)->Unit(benchmark::kMillisecond);
