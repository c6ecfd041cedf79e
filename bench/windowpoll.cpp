// One pass of a game's loop through the engine on the SDL window backend: the platform's
// event poll and a renderer frame of 800 x 600 presented into the SDL window, against its
// peer, a plain copy of the frame's pixels. (window_present measures the stand-in's own
// present without the engine.) SDL's dummy video driver is used unless another is chosen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/inputevent.h"
#include "core/base/tcolor.h"
#include "core/graphics/renderer/renderer.h"
#include "platform/win32/sdl/sdlwindows.h"
#include "platform/win32/sdl/sdlwindows_test_config.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace {

constexpr i32 kWidth = 800;
constexpr i32 kHeight = 600;

TPlatform* StartGame() {
  static TPlatform* platform = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!QoWindowBackendUseSdl()) return static_cast<TPlatform*>(nullptr);
    TPlatform* p = new TPlatform(CreatePlatformData(nullptr, nullptr, "--multiple", 1, true));
    p->CreateMainWindow();
    p->SetDisplayMode(kWidth, kHeight, false);
    return p;
  }();
  return platform;
}

void PollAndPresent(benchmark::State& state) {
  TPlatform* platform = StartGame();
  if (!platform) {
    state.SkipWithError("SDL video could not start");
    return;
  }
  TRenderer* renderer = TRenderer::GetInstance();
  const int framesBefore = QoSdlFramesDrawn();
  i64 presented = 0;
  for (auto _ : state) {
    TInputEvent event;
    platform->PollEvent(&event);
    if (renderer->BeginDraw(false)) {
      renderer->DrawRect(TRect(0, 0, kWidth, kHeight), TColor(0.2f, 0.3f, 0.4f, 1.0f), TTextureRef());
      renderer->EndDraw(true);
      ++presented;
    }
  }
  // Frames reach the SDL window at the next pump.
  TInputEvent event;
  platform->PollEvent(&event);
  if (presented == 0 || QoSdlFramesDrawn() <= framesBefore) state.SkipWithError("no frame reached the SDL window");
  state.SetItemsProcessed(presented);
}
BENCHMARK(PollAndPresent)->Unit(benchmark::kMicrosecond);

// The peer: copying the frame's pixels once.
void CopyFrame(benchmark::State& state) {
  std::vector<u32> from(static_cast<size_t>(kWidth) * kHeight, 0xFF336699u);
  std::vector<u32> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(u32));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CopyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
