// One poll and present of an 800 x 600 frame through the SDL window backend (SDL's dummy
// video driver): the frame is blitted to the primary surface, which presents it to the
// game window's SDL streaming texture; against a memcpy of the same frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/ddraw/pixelformat.h"
#include "platform/win32/sdl/sdlwindows.h"
#include "platform/win32/sdl/sdlwindows_test_config.h"
#include "platform/win32/winuser.h"

namespace {

// Times a game-style present from an off-screen surface to the window, with a plain copy as the
// yardstick. Constructing TGameWindow does the set-up untimed and tells through ok whether the
// benchmark may run. After the timed loop the frame count and one pixel are checked, and a
// mismatch there replaces the result with an error. Both benchmarks count 800 x 600 x 4 =
// 1,920,000 bytes per pass, so their byte rates compare directly.
constexpr int kWidth = 800, kHeight = 600;

// Red holds the low byte of x and green that of y, so the picture repeats every 256 pixels both
// ways. At (417, 300) these are 0xA1 and 0x2C, giving 0xFFA12C5A.
uint32_t Pattern(int x, int y) { return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x5Au; }

struct TGameWindow {
  HWND window = nullptr;
  IDirectDraw7* dd = nullptr;
  IDirectDrawSurface7* primary = nullptr;
  IDirectDrawSurface7* back = nullptr;
  // Set last, once the back surface is filled; an early return in the constructor leaves it false
  // and the pointers not yet reached null, which the destructor tests.
  bool ok = false;

  TGameWindow() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!QoWindowBackendUseSdl()) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "QoBenchWindow";
    RegisterClassExA(&wc);
    window = CreateWindowExA(0, "QoBenchWindow", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                             nullptr, nullptr, nullptr);
    QoDDrawReset();
    DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    if (!window || !dd) return;
    dd->SetCooperativeLevel(window, DDSCL_NORMAL);
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (dd->CreateSurface(&d, &primary, nullptr) != DD_OK) return;
    IDirectDrawClipper* clipper = nullptr;
    dd->CreateClipper(0, &clipper, nullptr);
    clipper->SetHWnd(0, window);
    primary->SetClipper(clipper);
    clipper->Release();
    // The descriptor is reused, so the primary's flags are wiped and dwSize set again; the later
    // Lock fills in lpSurface and lPitch.
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = kWidth;
    d.dwHeight = kHeight;
    d.ddpfPixelFormat = QoMakePixelFormat(TQoPixelKind::kX8R8G8B8);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (dd->CreateSurface(&d, &back, nullptr) != DD_OK) return;
    if (back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return;
    // Rows are stepped in bytes by the pitch Lock returned, which may exceed 800 x 4 = 3200.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + size_t(y) * size_t(d.lPitch))[x] = Pattern(x, y);
    back->Unlock(nullptr);
    ok = true;
  }
  ~TGameWindow() {
    if (back) back->Release();
    if (primary) primary->Release();
    if (dd) dd->Release();
    // The window goes after the surfaces, and while the SDL backend is still selected.
    if (window) DestroyWindow(window);
    QoWindowBackendUseHeadless();
  }
  // One pass of a game loop: take a message (or none), then present the frame.
  void PollAndPresent() {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    RECT dest{0, 0, kWidth, kHeight};
    primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr);
  }
};

void BM_PollAndPresentThroughSdl(benchmark::State& state) {
  TGameWindow game;
  if (!game.ok) {
    state.SkipWithError("no SDL window");
    return;
  }
  const int before = QoSdlFramesDrawn();
  for (auto _ : state) game.PollAndPresent();
  // The real path was taken: every pass drew into the SDL window, with the frame's pixels.
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  // The size is tested before the pixel is indexed, since 300 x 800 + 417 = 240417 is the right
  // place just for an 800-wide frame. The top byte is masked off because X8R8G8B8 carries no
  // alpha.
  if (QoSdlFramesDrawn() - before != int(state.iterations()) || !QoSdlReadPixels(game.window, &shown, &w, &h) ||
      w != kWidth || h != kHeight || (shown[size_t(300) * kWidth + 417] & 0xFFFFFFu) != (Pattern(417, 300) & 0xFFFFFFu)) {
    state.SkipWithError("the frame did not reach the SDL window");
    return;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PollAndPresentThroughSdl)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheFrame(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x123456u), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_MemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
