// Fill rate of the software device: textured, alpha-blended 32 x 32 quads (as particles
// are drawn) into an 800 x 600 32-bit target, against memcpy of the same number of bytes.
#include <benchmark/benchmark.h>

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

namespace {

constexpr int kWidth = 800, kHeight = 600, kQuad = 32, kQuads = 2000;

struct TScene {
  IDirectDraw7* dd = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirect3DDevice7* device = nullptr;
  IDirectDrawSurface7* target = nullptr;
  IDirectDrawSurface7* texture = nullptr;
  std::vector<D3DTLVERTEX> vertices;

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
    target = Surface(kWidth, kHeight, TQoPixelKind::kX8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    texture = Surface(texSize, texSize, TQoPixelKind::kA8R8G8B8, DDSCAPS_TEXTURE);
    dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d));
    d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device);
    // A soft round particle.
    DDSURFACEDESC2 d;
    texture->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
    for (int y = 0; y < texSize; ++y)
      for (int x = 0; x < texSize; ++x) {
        float dx = (x + 0.5f) / texSize - 0.5f, dy = (y + 0.5f) / texSize - 0.5f;
        float a = std::fmax(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
        uint32_t alpha = uint32_t(a * 255.0f);
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] =
            (alpha << 24) | 0x00FFC080u;
      }
    texture->Unlock(nullptr);
    // The engine's 2-D state.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, srcBlend);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, destBlend);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTexture(0, texture);
    // Quads at fractional positions, each covering exactly 32 x 32 pixel centres.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> px(0.0f, float(kWidth - kQuad - 1)), py(0.0f, float(kHeight - kQuad - 1));
    for (int i = 0; i < kQuads; ++i) {
      float x = px(rng), y = py(rng);
      D3DCOLOR c = 0xC0000000u | (rng() & 0xFFFFFF);
      D3DTLVERTEX q[4] = {{x, y, 0.1f, 1, c, 0, 0, 0}, {x + kQuad, y, 0.1f, 1, c, 0, 1, 0},
                          {x + kQuad, y + kQuad, 0.1f, 1, c, 0, 1, 1}, {x, y + kQuad, 0.1f, 1, c, 0, 0, 1}};
      for (int k : {0, 1, 2, 0, 2, 3}) vertices.push_back(q[k]);
    }
  }
  ~TScene() {
    device->Release();
    texture->Release();
    target->Release();
    d3d->Release();
    dd->Release();
  }
};

double MemcpySeconds(size_t bytes, int64_t iterations) {
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  state.counters["Mpix/s"] = pixels / seconds / 1e6;
  state.counters["memcpy Mpix/s"] = pixels / floor / 1e6;
  state.counters["ratio"] = floor / seconds;
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(kQuads) * kQuad * kQuad * 4;
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(bytes / 4) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, mode0_normal_point, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTFG_POINT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, mode0_normal_linear, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTFG_LINEAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, mode2_additive_point, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTFG_POINT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quads, mode2_additive_linear, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTFG_LINEAR)->Unit(benchmark::kMillisecond);
// A 64 x 64 texture shrunk onto the same quads: texels are fetched one by one.
BENCHMARK_CAPTURE(Quads, mode2_additive_linear_scaled, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTFG_LINEAR, 64)->Unit(benchmark::kMillisecond);
