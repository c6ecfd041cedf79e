// The SDL window backend under SDL's dummy video driver: SDL events become the messages
// the system would post, and presented frames arrive in the SDL window.
#include "platform/win32/sdl/sdlwindows.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/ddraw/backend.h"
#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/ddraw/pixelformat.h"
#include "platform/win32/winbase.h"
#include "platform/win32/sdl/sdlwindows_test_config.h"
#include "winfixture.h"

namespace {

// Drives the window layer over SDL's dummy video driver, from both ends. SDL events pushed into
// SDL's queue are read back as window messages or as calls recorded by the window procedure, and
// frames or clipboard text sent through the Windows-style calls are read back from SDL. Each test
// starts with one visible window and its SDL window, with the start-up messages already discarded.
// The choice of backend outlives a test, so the teardown puts the headless one back.
class TSdlTest : public TWindowTest {
 protected:
  void SetUp() override {
    // SDL reads the driver name when its video part starts, so this comes before the backend is
    // switched. The last argument overwrites a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    TWindowTest::SetUp();
    // The backend must be in place before the window is made and shown, because showing it is what
    // creates the SDL window looked up below.
    ASSERT_TRUE(QoWindowBackendUseSdl()) << SDL_GetError();
    mWindow = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 120, 90);
    ASSERT_NE(mWindow, nullptr);
    mSdl = QoSdlWindowOf(mWindow);
    ASSERT_NE(mSdl, nullptr);
    // Creating and showing the window causes messages of its own. They are pumped and thrown away
    // here so that a test counts only what it causes itself.
    Drain();
    Take();
  }
  void TearDown() override {
    QoWindowBackendUseHeadless();
    TWindowTest::TearDown();
  }
  HWND mWindow = nullptr;
  SDL_Window* mSdl = nullptr;
};

TEST_F(TSdlTest, ShownTopLevelWindowsGetAnSdlWindowOfTheirClientSize) {
  int w = 0, h = 0;
  SDL_GetWindowSize(mSdl, &w, &h);
  RECT client;
  GetClientRect(mWindow, &client);
  // A client rectangle starts at 0,0, so right and bottom are the width and height.
  EXPECT_EQ(w, client.right);
  EXPECT_EQ(h, client.bottom);
  EXPECT_STREQ(SDL_GetWindowTitle(mSdl), "test");
  SetWindowTextA(mWindow, "Tolvarine");
  EXPECT_STREQ(SDL_GetWindowTitle(mSdl), "Tolvarine");
  HWND child = Make(WS_CHILD | WS_VISIBLE, mWindow, 10, 10);
  EXPECT_EQ(QoSdlWindowOf(child), nullptr) << "children draw inside their parent";
  HWND hidden = Make(WS_POPUP);
  EXPECT_EQ(QoSdlWindowOf(hidden), nullptr) << "made when first shown";
  ShowWindow(hidden, SW_SHOW);
  EXPECT_NE(QoSdlWindowOf(hidden), nullptr);
  DestroyWindow(hidden);
  EXPECT_EQ(QoSdlWindowOf(hidden), nullptr);
  // Bringing the foreign window to the front gives the backend a reason to handle it; even then it
  // must not get an SDL window.
  HWND foreign = QoRegisterForeignWindow(RECT{0, 0, 64, 64});
  SetForegroundWindow(foreign);  // the backend looks at it
  EXPECT_EQ(QoSdlWindowOf(foreign), nullptr) << "another toolkit shows its own windows";
}

// The cases run in order and share the keyboard and button state, so moving or removing one
// changes what later ones expect. The right and X1 buttons are pressed and never released, which
// is why motion and wheel still carry both flags.
TEST_F(TSdlTest, SdlEventsBecomeTheSystemsMessages) {
  const Uint32 id = SDL_GetWindowID(mSdl);
  struct TCase {
    const char* name;
    SDL_Event event;
    std::vector<UINT> messages;  // what the queue gives, in order
    WPARAM wParam;               // of the first
    LPARAM lParam;               // of the first; -1: not checked
  };
  // Only the scancode is filled in and the key symbol stays zero, so the virtual key has to be
  // derived from the scancode.
  auto key = [&](SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    return e;
  };
  auto button = [&](Uint8 b, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = b;
    e.button.x = x;
    e.button.y = y;
    return e;
  };
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = id;
  motion.motion.x = 30;
  motion.motion.y = 40;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id;
  wheel.wheel.y = 1;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  // UTF-8 for U+00E9 and U+1F600. The second lies above U+FFFF and takes two UTF-16 units, so the
  // two characters give three WM_CHAR messages, the first with 0xE9.
  std::strcpy(text.text.text, "\xc3\xa9\xf0\x9f\x98\x80");
  // For keys, lParam holds the repeat count in the low word and flags in the high word: Insert
  // gives 1 plus the extended bit, 0x01000001. Keypad Enter maps to the same virtual key as the
  // Enter pressed just before and not released, so it also carries the repeat bit: 0x41000001. The
  // wheel and X button cases put their own value in the high word of wParam, above the held
  // buttons.
  const TCase cases[] = {
      {"insert key", key(SDL_SCANCODE_INSERT, true), {WM_KEYDOWN}, VK_INSERT, LPARAM(1 | (KF_EXTENDED << 16))},
      {"insert up", key(SDL_SCANCODE_INSERT, false), {WM_KEYUP}, VK_INSERT, -1},
      {"letter: text comes separately", key(SDL_SCANCODE_A, true), {WM_KEYDOWN}, 'A', 1},
      {"enter types a character", key(SDL_SCANCODE_RETURN, true), {WM_KEYDOWN, WM_CHAR}, VK_RETURN, 1},
      {"keypad enter is extended", key(SDL_SCANCODE_KP_ENTER, true), {WM_KEYDOWN, WM_CHAR}, VK_RETURN,
       LPARAM(1 | (KF_EXTENDED << 16) | (KF_REPEAT << 16))},
      {"text", text, {WM_CHAR, WM_CHAR, WM_CHAR}, 0xE9, -1},
      {"left button", button(SDL_BUTTON_LEFT, true, 3, 4), {WM_LBUTTONDOWN}, MK_LBUTTON, MAKELPARAM(3, 4)},
      {"left up", button(SDL_BUTTON_LEFT, false, 3, 4), {WM_LBUTTONUP}, 0, MAKELPARAM(3, 4)},
      {"right button", button(SDL_BUTTON_RIGHT, true, 5, 6), {WM_RBUTTONDOWN}, MK_RBUTTON, MAKELPARAM(5, 6)},
      {"x button", button(SDL_BUTTON_X1, true, 1, 1), {WM_XBUTTONDOWN}, MK_RBUTTON | MK_XBUTTON1 | (XBUTTON1 << 16), -1},
      {"motion", motion, {WM_MOUSEMOVE}, MK_RBUTTON | MK_XBUTTON1, MAKELPARAM(30, 40)},
      {"wheel", wheel, {WM_MOUSEWHEEL}, MK_RBUTTON | MK_XBUTTON1 | (WPARAM(WHEEL_DELTA) << 16), -1},
  };
  for (const TCase& c : cases) {
    SDL_Event e = c.event;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << c.name;
    std::vector<UINT> got;
    MSG msg, first{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (got.empty()) first = msg;
      got.push_back(msg.message);
      // This queues the WM_CHAR for Enter while the loop is still running, so the same loop
      // collects it after its WM_KEYDOWN.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    EXPECT_EQ(got, c.messages) << c.name;
    EXPECT_EQ(first.hwnd, mWindow) << c.name;
    EXPECT_EQ(first.wParam, c.wParam) << c.name;
    if (c.lParam != -1) {
      EXPECT_EQ(first.lParam, c.lParam) << c.name;
    }
  }
}

TEST_F(TSdlTest, WindowEventsReachTheProcedureAsSystemNotices) {
  const Uint32 id = SDL_GetWindowID(mSdl);
  // Pushes one window event and pumps at once, so the procedure has already been called when the
  // test asks Take what arrived.
  auto windowEvent = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    SDL_PushEvent(&e);
    Drain();
  };
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  auto got = Take(WM_ACTIVATEAPP);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, WPARAM(TRUE));
  EXPECT_EQ(GetForegroundWindow(), mWindow);
  windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  got = Take(WM_ACTIVATEAPP);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, WPARAM(FALSE));

  windowEvent(SDL_WINDOWEVENT_MINIMIZED);
  got = Take(WM_SIZE);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, WPARAM(SIZE_MINIMIZED));
  windowEvent(SDL_WINDOWEVENT_RESTORED);
  got = Take(WM_SIZE);
  // Restoring may report more than one size, so only the last one has to say restored.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().wParam, WPARAM(SIZE_RESTORED));

  windowEvent(SDL_WINDOWEVENT_EXPOSED);
  EXPECT_FALSE(Take(WM_PAINT).empty());

  // With this off the procedure records WM_CLOSE without destroying the window, which shows that
  // the close event is a request and does not remove the window by itself.
  sCloseDestroys = false;
  windowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(Take(WM_CLOSE).size(), 1u);
  EXPECT_TRUE(IsWindow(mWindow));
}

TEST_F(TSdlTest, PresentedFramesArriveInTheSdlWindowWithTheirPixels) {
  // The display presents the whole screen; the window shows its client area of it.
  const int screenW = 320, screenH = 240;
  // Red follows x, green follows y and blue is fixed, so a shifted row or swapped channel shows
  // up. At x 10, y 20 the value is 0x323C40.
  auto pattern = [](int x, int y) { return uint32_t((x * 5) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | 0x40u; };
  std::vector<uint32_t> screen(size_t(screenW) * screenH);
  for (int y = 0; y < screenH; ++y)
    for (int x = 0; x < screenW; ++x) screen[size_t(y) * screenW + x] = 0xFF000000u | pattern(x, y);
  TQoWindowBackend* sink = QoWindowBackend();
  RECT client{};
  // Unlike the plain GetClientRect call, this one gives the client area's place on the screen. Its
  // left and top are the offset into the screen buffer below.
  ASSERT_TRUE(sink->GetClientRect(mWindow, &client)) << "the display asks the window table";
  const DDPIXELFORMAT formats[] = {QoMakePixelFormat(TQoPixelKind::kX8R8G8B8), QoMakePixelFormat(TQoPixelKind::kR5G6B5)};
  for (const DDPIXELFORMAT& format : formats) {
    TQoPixelLayout layout(format);
    // Rows are packed without padding, so the pitch is the width times the pixel size: 1280 bytes
    // for the 32-bit format, 640 for the 16-bit one.
    std::vector<uint8_t> bytes(size_t(screenW) * screenH * layout.Bytes());
    for (int y = 0; y < screenH; ++y)
      layout.PackRow(&screen[size_t(y) * screenW], &bytes[size_t(y) * screenW * layout.Bytes()], screenW);
    const int before = QoSdlFramesDrawn();
    sink->Present(bytes.data(), LONG(screenW * layout.Bytes()), format, screenW, screenH, RECT{0, 0, screenW, screenH});
    EXPECT_EQ(QoSdlFramesDrawn(), before + 1) << layout.Bytes();
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(QoSdlReadPixels(mWindow, &shown, &w, &h)) << SDL_GetError();
    ASSERT_EQ(w, client.right - client.left);
    ASSERT_EQ(h, client.bottom - client.top);
    for (int y = 0; y < h; y += 7)
      for (int x = 0; x < w; x += 5) {
        // The 16-bit format drops low colour bits, so the expected pixel takes the same trip
        // through Pack and Unpack. The top byte is masked off on both sides because neither format
        // stores alpha.
        const uint32_t expected = layout.Unpack(layout.Pack(screen[size_t(y + client.top) * screenW + x + client.left]));
        ASSERT_EQ(shown[size_t(y) * w + x] & 0xFFFFFFu, expected & 0xFFFFFFu) << x << "," << y << " bytes " << layout.Bytes();
      }
  }
}

TEST_F(TSdlTest, ABlitToThePrimarySurfaceShowsInTheWindow) {
  // DirectDraw state is reset before and after, so the display starts fresh here and nothing is
  // left for the next test.
  QoDDrawReset();
  IDirectDraw7* dd = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
  dd->SetCooperativeLevel(mWindow, DDSCL_NORMAL);
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface7* primary = nullptr;
  ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
  clipper->SetHWnd(0, mWindow);
  primary->SetClipper(clipper);
  // The surface keeps its own reference to the clipper, so the local one can go.
  clipper->Release();
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x00ABCDEFu;
  const int before = QoSdlFramesDrawn();
  // A null destination means the whole primary surface; the clipper limits the fill to the window.
  // The blit presents by itself, without a message pump in between.
  ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK) << "clipped to the window";
  EXPECT_EQ(QoSdlFramesDrawn(), before + 1);
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(QoSdlReadPixels(mWindow, &shown, &w, &h));
  EXPECT_EQ(shown[0] & 0xFFFFFFu, 0xABCDEFu);
  // Together with the first pixel, the last one shows that the fill reaches both opposite corners
  // of the client area.
  EXPECT_EQ(shown[size_t(h - 1) * w + w - 1] & 0xFFFFFFu, 0xABCDEFu);
  primary->Release();
  dd->Release();
  QoDDrawReset();
}

TEST_F(TSdlTest, AFramePresentedFromAnotherThreadIsDrawnAtTheNextPump) {
  const int screenW = 320, screenH = 240;
  std::vector<uint32_t> screen(size_t(screenW) * screenH, 0xFF123456u);
  const DDPIXELFORMAT format = QoMakePixelFormat(TQoPixelKind::kX8R8G8B8);
  const int before = QoSdlFramesDrawn();
  // The thread is joined before the counter is read, so an unchanged count means the frame was
  // held back, not that it had yet to be presented.
  std::thread([&] {
    QoWindowBackend()->Present(screen.data(), screenW * 4, format, screenW, screenH, RECT{0, 0, screenW, screenH});
  }).join();
  EXPECT_EQ(QoSdlFramesDrawn(), before) << "SDL draws only on its own thread";
  MSG msg;
  // Looking for a message is enough to draw the waiting frame, even when no message is removed.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(QoSdlFramesDrawn(), before + 1);
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(QoSdlReadPixels(mWindow, &shown, &w, &h));
  EXPECT_EQ(shown[size_t(h / 2) * w + w / 2] & 0xFFFFFFu, 0x123456u);
}

TEST_F(TSdlTest, TheClipboardReachesTheSystemsClipboard) {
  ASSERT_TRUE(OpenClipboard(mWindow));
  EmptyClipboard();
  const char text[] = "copied \xc3\xa9";
  // The size includes the terminating zero, which CF_TEXT data must have.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(memory), text, sizeof text);
  GlobalUnlock(memory);
  // On success the block belongs to the clipboard, so it is not freed here.
  SetClipboardData(CF_TEXT, memory);
  CloseClipboard();
  char* system = SDL_GetClipboardText();
  EXPECT_STREQ(system, text);
  SDL_free(system);
  SDL_SetClipboardText("from another program");
  ASSERT_TRUE(OpenClipboard(mWindow));
  // The text set through SDL must replace the block stored earlier. The returned handle stays the
  // clipboard's: lock and unlock it, but do not free it.
  HANDLE got = GetClipboardData(CF_TEXT);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "from another program");
  GlobalUnlock(got);
  CloseClipboard();
}

}  // namespace
