// A small game whose menu is built by the window script: a dialog with a "quit" button.
// It runs the real loop (PollEvent, then the window manager's HandleEvent) on the SDL
// window backend (the dummy video driver in CI), checks that the menu reached the SDL
// window, clicks "quit" with SDL mouse events and ends when the button's script command
// asks the game to quit. The process's exit code is the verdict.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "core/base/inputevent.h"
#include "core/script/luastackguard.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "platform/win32/sdl/sdlwindows_test_config.h"
#include "win/shell/enginemain.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace {

constexpr i32 kWidth = 320;
constexpr i32 kHeight = 240;
// Where the menu's button lies on the screen.
constexpr i32 kButtonX = 110, kButtonY = 90, kButtonW = 100, kButtonH = 60;
// Loop passes allowed for each step; each idle pass waits a millisecond.
constexpr int kPassLimit = 5000;

const char kMenuScript[] =
    "return function()\n"
    "  PushModal('menu')\n"
    "  MakeDialog { Window { name='menu', x=110, y=90, w=100, h=60,\n"
    "    Button { name='quit', w=100, h=60,\n"
    "      Text { name='label', w=100, h=60, label='#Quit', font={ '__DEFAULT', 24, { 1, 1, 1, 1 } } } } } }\n"
    "  SetCommand('quit', function() QuitGame() end)\n"
    "  while true do WaitForMessage() end\n"
    "end\n";

int gVerdict = 1;
bool gQuitByScript = false;

void Fail(const char* what) {
  std::fprintf(stderr, "sdlmenugame: %s\n", what);
  gVerdict = 1;
}

// The game's own script function: the menu's "quit" command ends the game.
int QuitGame(lua_State*) {
  gQuitByScript = true;
  TPlatform::GetInstance()->PostQuit(0);
  return 0;
}

// One turn of the game loop; false once the game was asked to quit.
bool Step(TPlatform* platform, TInputEvent* event) {
  platform->PollEvent(event);
  if (event->mType == kEventQuit) return false;
  platform->GetWindowManager()->HandleEvent(*event);
  return true;
}

// Loop turns until the condition holds; false when the game quit or the turns ran out.
template <class Condition>
bool RunUntil(TPlatform* platform, Condition done) {
  TInputEvent event;
  for (int pass = 0; pass < kPassLimit; ++pass) {
    if (done()) return true;
    if (!Step(platform, &event)) return false;
  }
  return done();
}

// Loop turns until the game is asked to quit; false when the turns ran out first.
bool RunUntilQuit(TPlatform* platform) {
  TInputEvent event;
  for (int pass = 0; pass < kPassLimit; ++pass)
    if (!Step(platform, &event)) return true;
  return false;
}

void PushMouse(SDL_Window* window, Uint32 type, i32 x, i32 y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

// The menu as the SDL window shows it: text pixels inside the button, the background
// everywhere outside it.
bool MenuIsShown(HWND window) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  if (!QoSdlReadPixels(window, &pixels, &width, &height) || width != kWidth || height != kHeight) return false;
  auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; };
  const uint32_t background = pixel(0, 0);
  int inside = 0, outside = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool inButton = x >= kButtonX && x < kButtonX + kButtonW && y >= kButtonY && y < kButtonY + kButtonH;
      if (pixel(x, y) != background) ++(inButton ? inside : outside);
    }
  return inside > 20 && outside == 0;
}

i32 GameMain(TPlatform* platform, const char*) {
  gVerdict = 0;
  platform->SetDisplayMode(kWidth, kHeight, false);
  HWND window = platform->GetData()->mWindow;
  SDL_Window* sdlWindow = QoSdlWindowOf(window);
  TWindowManager* manager = platform->GetWindowManager();
  if (!window || !sdlWindow || !manager || !manager->GetScript()) {
    Fail("the game has no window, SDL window or window system");
    return 0;
  }

  TWindowScript* script = manager->GetScript();
  {
    lua_State* L = script->GetState();
    TLuaStackGuard guard(L);
    lua_pushcclosure(L, &QuitGame, 0);
    lua_setglobal(L, "QuitGame");
  }
  script->DoLuaString(kMenuScript);
  if (!script->IsSuspended()) Fail("the menu script does not wait for its messages");
  if (!RunUntil(platform, [&] { return QoSdlFramesDrawn() > 0 && MenuIsShown(window); }))
    Fail("the menu did not reach the SDL window");

  // A click on "quit": the pointer moves over the button, presses and lets go.
  const i32 x = kButtonX + kButtonW / 2, y = kButtonY + kButtonH / 2;
  PushMouse(sdlWindow, SDL_MOUSEMOTION, x, y);
  PushMouse(sdlWindow, SDL_MOUSEBUTTONDOWN, x, y);
  PushMouse(sdlWindow, SDL_MOUSEBUTTONUP, x, y);
  if (!RunUntilQuit(platform)) Fail("the click on quit did not end the game");
  if (!gQuitByScript) Fail("the game ended without the menu's command");
  return 0;
}

}  // namespace

int main() {
  EngineMain(nullptr, nullptr, "--multiple", 1, &GameMain, false);
  if (gVerdict == 0) std::puts("sdlmenugame: the menu's quit button ended the game");
  return gVerdict;
}
