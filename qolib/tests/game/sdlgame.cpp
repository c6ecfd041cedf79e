// A small game run through the engine's own entry point on the SDL window backend (the
// dummy video driver in CI): it polls, draws a few frames through the renderer, checks
// that they reached the SDL window, and quits. The process's exit code is the verdict.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/base/inputevent.h"
#include "core/base/tcolor.h"
#include "core/graphics/renderer/renderer.h"
#include "platform/win32/winuser.h"
#include "platform/win32/sdl/sdlwindows_test_config.h"
#include "win/shell/enginemain.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace {

constexpr i32 kWidth = 320;
constexpr i32 kHeight = 240;
constexpr int kFrames = 5;
// Where the rectangle goes, and a point inside and one outside it.
const TRect kBox(40, 30, 140, 90);

int gVerdict = 1;

void Fail(const char* what) {
  std::fprintf(stderr, "sdlgame: %s\n", what);
  gVerdict = 1;
}

// Polls until the queue is empty; false when the game was asked to quit.
bool PumpUntilIdle(TPlatform* platform) {
  for (;;) {
    TInputEvent event;
    platform->PollEvent(&event);
    if (event.mType == kEventQuit) return false;
    if (event.mType == kEventIdle) return true;
  }
}

bool DrawFrame(int frame) {
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer->BeginDraw(false)) return false;
  renderer->DrawRect(TRect(0, 0, kWidth, kHeight), TColor(0.0f, 0.0f, 1.0f, 1.0f), TTextureRef());
  const TRect box(kBox.left + frame, kBox.top, kBox.right + frame, kBox.bottom);
  renderer->DrawRect(box, TColor(1.0f, 0.0f, 0.0f, 1.0f), TTextureRef());
  renderer->EndDraw(true);
  return true;
}

i32 GameMain(TPlatform* platform, const char*) {
  gVerdict = 0;
  platform->SetDisplayMode(kWidth, kHeight, false);
  HWND window = platform->GetData()->mWindow;
  if (!window) Fail("the game has no window");

  int drawn = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    if (!PumpUntilIdle(platform)) {
      Fail("quit before the frames were drawn");
      return 0;
    }
    if (DrawFrame(frame)) ++drawn;
  }
  if (drawn != kFrames) Fail("not every frame could be drawn");

  // The last frame as the SDL window shows it: blue around a red box moved by kFrames - 1.
  // Presented frames reach SDL at the next pump.
  PumpUntilIdle(platform);
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  if (QoSdlFramesDrawn() < 1 || !QoSdlReadPixels(window, &pixels, &width, &height)) {
    Fail("no frame reached the SDL window");
  } else if (width != kWidth || height != kHeight) {
    std::fprintf(stderr, "sdlgame: the SDL window shows %d x %d\n", width, height);
    Fail("the SDL window has the wrong size");
  } else {
    auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; };
    const int shift = kFrames - 1;
    if (pixel(kBox.left + shift + 10, kBox.top + 10) != 0xFF0000) Fail("the box is not red");
    if (pixel(kBox.left + shift - 1, kBox.top + 10) != 0x0000FF) Fail("the box starts too early");
    if (pixel(kBox.right + shift, kBox.top + 10) != 0x0000FF) Fail("the box is too wide");
    if (pixel(5, 5) != 0x0000FF) Fail("the background is not blue");
    if (pixel(width - 1, height - 1) != 0x0000FF) Fail("the background does not reach the corner");
  }

  // The window layer's calls reach the real display and renderer.
  i32 w = 0, h = 0;
  bool full = true;
  platform->GetScreenMode(&w, &h, &full);
  if (w != kWidth || h != kHeight || full) Fail("the screen mode is not the game's window");
  PostMessageA(window, WM_SYSKEYDOWN, VK_F1, static_cast<LPARAM>(1) << 29);
  TInputEvent event;
  platform->PollEvent(&event);
  if (event.mType != kEventNone) Fail("Alt+F1 gave an event");
  if (!TRenderer::GetInstance()->ToggleStats()) Fail("Alt+F1 did not turn the statistics overlay on");
  platform->SetCursorImage(nullptr, 0, 0, false);
  if (!platform->GetData()->mSystemCursor) Fail("the built-in cursor could not be loaded");

  platform->PostQuit(0);
  while (PumpUntilIdle(platform)) {
  }
  return 0;
}

}  // namespace

int main() {
  EngineMain(nullptr, nullptr, "--multiple", 1, &GameMain, false);
  if (gVerdict == 0) std::puts("sdlgame: frames presented");
  return gVerdict;
}
