// The engine window and the platform's window operations over the headless backend.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/win32/shellapi_test_config.h"
#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "pollfixture.h"
#include "win/shell/instancewindowseam.h"
#include "win/shell/settings.h"

namespace {

using Events = std::vector<std::string>;
using TWindowOpsTest = TPollTest;

TEST_F(TWindowOpsTest, TheWindowIsATitledTopLevelWindowThatKnowsItsPlatform) {
  StartWindow();
  char title[64] = {};
  GetWindowTextA(mWindow, title, sizeof(title));
  EXPECT_STREQ(title, "Tolvarine");
  const DWORD style = static_cast<DWORD>(GetWindowLongA(mWindow, GWL_STYLE));
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(static_cast<DWORD>(GetWindowLongA(mWindow, GWL_EXSTYLE)) & WS_EX_APPWINDOW);
  // Slot 0 of the window's extra bytes holds the platform pointer.
  EXPECT_EQ(GetWindowLongPtrA(mWindow, 0), reinterpret_cast<LONG_PTR>(mPlatform));
  // The setting is the handle cut to 32 bits and printed as a signed decimal.
  EXPECT_EQ(GetSetting("hwnd", ""), TStr::Format("%d", static_cast<i32>(reinterpret_cast<intptr_t>(mWindow))));
  EXPECT_EQ(QoSystemMenuState(mWindow, SC_SIZE), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(FindWindowA(gWindowClassName.CStr(), nullptr), mWindow);
}

TEST_F(TWindowOpsTest, AFixedClientSizeIs480By360) {
  NewPlatform();
  // Set between constructing the platform and creating its window, so StartWindow, which does
  // both, does not fit here. The checks measure the client area, without frame and caption.
  Data()->mFixedClientSize = true;
  mPlatform->CreateMainWindow();
  RECT client{};
  GetClientRect(Data()->mWindow, &client);
  EXPECT_EQ(client.right - client.left, 480);
  EXPECT_EQ(client.bottom - client.top, 360);
}

TEST_F(TWindowOpsTest, AnExternalParentMakesAChildWindowWhoseParentIsTheHost) {
  HWND host = QoRegisterForeignWindow(RECT{0, 0, 800, 600});
  NewPlatform();
  Data()->mExternalWindowParent = host;
  mPlatform->CreateMainWindow();
  EXPECT_TRUE(static_cast<DWORD>(GetWindowLongA(Data()->mWindow, GWL_STYLE)) & WS_CHILD);
  EXPECT_EQ(Data()->mHostWindow, host);
  // Copied because Data() goes through mPlatform, which is null once the platform is deleted.
  HWND window = Data()->mWindow;
  DeletePlatform();
  EXPECT_FALSE(IsWindow(window)) << "the engine's own window goes with the platform";
  EXPECT_TRUE(IsWindow(host)) << "the host's window is never destroyed";
  QoUnregisterForeignWindow(host);
}

TEST_F(TWindowOpsTest, TeardownDestroysTheWindowWithoutPostingQuit) {
  StartWindow();
  DeletePlatform();
  // The fixture's mWindow is a copy of the handle, so it can still be tested after the platform is
  // gone.
  EXPECT_FALSE(IsWindow(mWindow));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(TWindowOpsTest, DestroyingTheWindowPostsQuit) {
  StartWindow();
  DestroyWindow(mWindow);
  // Keeps the platform from holding the handle of a destroyed window when teardown runs.
  Data()->mWindow = nullptr;
  EXPECT_EQ(Poll(), Ev(kEventQuit));
}

TEST_F(TWindowOpsTest, TheClipboardRoundTripsTextAndUnicode) {
  StartWindow();
  EXPECT_EQ(mPlatform->GetClipboardText(), TStr(""));
  ASSERT_TRUE(mPlatform->SetClipboardText("plain text"));
  EXPECT_EQ(mPlatform->GetClipboardText(), TStr("plain text"));
  // The last character takes four bytes in UTF-8 and a surrogate pair in UTF-16, so it catches a
  // conversion that handles single units only.
  ASSERT_TRUE(mPlatform->SetClipboardText("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_EQ(mPlatform->GetClipboardText(), TStr("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  // The mode changes after the copy, so the same clipboard content is read back in both modes.
  Data()->mUtf8Mode = true;
  EXPECT_EQ(mPlatform->GetClipboardText(), TStr("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  ASSERT_TRUE(mPlatform->SetClipboardText(""));
  EXPECT_EQ(mPlatform->GetClipboardText(), TStr(""));
}

TEST_F(TWindowOpsTest, TheClipboardCannotBeSetWhileAnotherThreadHoldsIt) {
  StartWindow();
  // The two flags fix the order: the attempt below runs only after the other thread has opened the
  // clipboard and before it may close it. The join then guarantees that it is closed for the
  // second attempt.
  std::atomic<bool> opened{false}, release{false};
  std::thread holder([&] {
    OpenClipboard(nullptr);
    opened = true;
    while (!release) std::this_thread::yield();
    CloseClipboard();
  });
  while (!opened) std::this_thread::yield();
  EXPECT_FALSE(mPlatform->SetClipboardText("x"));
  release = true;
  holder.join();
  EXPECT_TRUE(mPlatform->SetClipboardText("x"));
}

TEST_F(TWindowOpsTest, TheTitleIsSetInUtf8AndAnsiModes) {
  StartWindow();
  mPlatform->SetWindowTitle("Game");
  char title[64] = {};
  GetWindowTextA(mWindow, title, sizeof(title));
  EXPECT_STREQ(title, "Game");
  Data()->mUtf8Mode = true;
  mPlatform->SetWindowTitle("J\xC3\xA9u");
  GetWindowTextA(mWindow, title, sizeof(title));
  EXPECT_STREQ(title, "J\xC3\xA9u");
}

TEST_F(TWindowOpsTest, ANullCursorImageIsTheSystemCursorLoadedOnce) {
  StartWindow();
  // Two null images give a single texture.load entry: the second call reuses the loaded texture
  // and changes only the hot spot.
  mPlatform->SetCursorImage(nullptr, 2, 3, false);
  mPlatform->SetCursorImage(nullptr, 4, 5, false);
  EXPECT_EQ(TakeCallsOfInterest(), Events({"texture.load __systemcursor__.png", "display.mouseimage image 2,3",
                                 "display.mouseimage image 4,5"}));
  EXPECT_EQ(QoClassCursor(mWindow), 0u) << "the system draws no cursor over the engine's";

  mPlatform->ShowCursor(false);
  // The repeated hide leaves no entry, so only a change of visibility reaches the display.
  mPlatform->ShowCursor(false);
  mPlatform->SetCursorImage(nullptr, 6, 7, false);
  EXPECT_EQ(TakeCallsOfInterest(), Events({"display.showmouse off"})) << "a hidden cursor only remembers its image";
  EXPECT_EQ(Data()->mCursorHotX, 6);
  // With the last argument true the image reaches the display although the cursor is hidden, and
  // the remembered hot spot stays at 6.
  mPlatform->SetCursorImage(nullptr, 8, 9, true);
  EXPECT_EQ(TakeCallsOfInterest(), Events({"display.mouseimage none 8,9"})) << "direct images are handed on at once";
  EXPECT_EQ(Data()->mCursorHotX, 6);
}

TEST_F(TWindowOpsTest, CursorPositionsAreScaledFromTheClientOrigin) {
  StartWindow();
  Data()->mViewportScale = 1.5f;
  TPoint p(11, -3);
  mPlatform->SetCursorPos(&p);
  POINT origin{0, 0};
  ClientToScreen(mWindow, &origin);
  POINT cursor{};
  GetCursorPos(&cursor);
  // 11 * 1.5 is 16.5 and becomes 16; -3 * 1.5 is -4.5 and becomes -4. The fraction is dropped
  // towards zero, where rounding down would give -5.
  EXPECT_EQ(cursor.x - origin.x, 16);
  EXPECT_EQ(cursor.y - origin.y, -4);
}

TEST_F(TWindowOpsTest, ForegroundIsTheWindowOrInHostModeAnAncestor) {
  StartWindow();
  // Takes the foreground away first, so that the later success must come from SetForeground.
  QoSetForegroundWindow(nullptr);
  EXPECT_FALSE(mPlatform->IsForeground());
  mPlatform->SetForeground();
  EXPECT_TRUE(mPlatform->IsForeground());

  HWND host = QoRegisterForeignWindow(RECT{0, 0, 800, 600});
  NewPlatform("-pq=1");
  Data()->mExternalWindowParent = host;
  mPlatform->CreateMainWindow();
  // The host, not the engine's window, is in front here, and IsForeground still has to say yes.
  QoSetForegroundWindow(host);
  EXPECT_TRUE(mPlatform->IsForeground());
  // The engine's window is a child of the host, so the platform goes before the host is
  // unregistered.
  DeletePlatform();
  QoUnregisterForeignWindow(host);
}

TEST_F(TWindowOpsTest, SettingTheDisplayModeSizesTheDisplayAndStartsTheWakeUpTimer) {
  StartWindow();
  mPlatform->SetDisplayMode(640, 480, false);
  // Searched with std::find rather than compared whole, because only these two entries matter
  // here, not what else is recorded around them.
  Events calls = TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "display.set 640x480 window"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "display.calibrate"), calls.end());
  // The 250 ms timer wakes the loop; its message gives nothing.
  EXPECT_EQ(Poll(), Ev(kEventIdle));
  // Moves the manual clock to the moment the timer is due. The timer message comes out as one
  // kEventNone, and the idle passes after it are left out of the list.
  QoTimeAdvance(250);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(kEventNone)}));
}

TEST_F(TWindowOpsTest, EmbeddedDisplaysScaleToTheHostAndStayWindowed) {
  HWND host = QoRegisterForeignWindow(RECT{0, 0, 1200, 900});
  NewPlatform();
  Data()->mExternalWindowParent = host;
  // Parent and embedded flag must be in place before the window is created.
  Data()->mEmbedded = true;
  mPlatform->CreateMainWindow();
  TakeCalls();
  // Full screen is asked for, yet the display is set windowed. The scale is the host size over the
  // display size: 1200 / 800 and 900 / 600 both give 1.5.
  mPlatform->SetDisplayMode(800, 600, true);
  Events calls = TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "display.set 800x600 window"), calls.end());
  f32 scale = 0;
  EXPECT_TRUE(Data()->GetViewportScale(&scale));
  EXPECT_FLOAT_EQ(scale, 1.5f);
  DeletePlatform();
  QoUnregisterForeignWindow(host);
}

TEST_F(TWindowOpsTest, InHostWindowModeTheHostHearsTheWantedFullScreenState) {
  HWND host = QoRegisterForeignWindow(RECT{0, 0, 800, 600});
  NewPlatform("-pq=1");
  Data()->mExternalWindowParent = host;
  mPlatform->CreateMainWindow();
  // The display itself stays windowed. The wish goes to the host as a message with wParam 1 for
  // full screen and 0 for windowed, and the platform reports the wished state as its own.
  mPlatform->SetDisplayMode(800, 600, true);
  Events calls = TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "display.set 800x600 window"), calls.end());
  std::vector<TQoForeignMessage> sent = QoForeignMessages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().message, 1024u);
  EXPECT_EQ(sent.back().wParam, 1u);
  i32 w = 0, h = 0;
  bool full = false;
  mPlatform->GetScreenMode(&w, &h, &full);
  EXPECT_TRUE(full);
  EXPECT_TRUE(mPlatform->SetFullScreen(false));
  EXPECT_FALSE(mPlatform->IsFullScreen());
  // Fetched afresh, since sent is a copy taken before the second message.
  EXPECT_EQ(QoForeignMessages().back().wParam, 0u);
  DeletePlatform();
  QoUnregisterForeignWindow(host);
}

TEST_F(TWindowOpsTest, LinksOpenInTheBrowserAndEmbeddedWithTheHostsProgram) {
  std::vector<std::vector<std::string>> spawned;
  // Replaces the launching of programs, so no browser starts; returning true reports success to
  // the caller.
  QoShellSetSpawner([&](const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return true;
  });
  StartWindow();
  mPlatform->OpenUrl("https://example.org/a");
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0], std::vector<std::string>({"xdg-open", "https://example.org/a"}));

  // Embedded, the page's named browser is used when it is a real program.
  // The option's word ends at a space, so the program lives in a folder without one.
  const std::string browser = ProcessTempRoot() + "/browser";
  WriteFile(browser, "#!/bin/sh\n");
  // Gives the owner execute permission, which WriteFile does not set.
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  // A new platform is needed because the option is read from its command line.
  NewPlatform(("-host=" + browser).c_str());
  Data()->mEmbedded = true;
  mPlatform->OpenUrl("https://example.org/b");
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_EQ(spawned[1], std::vector<std::string>({browser, "https://example.org/b"}));

  // Without one the link still reaches the desktop's browser.
  NewPlatform("");
  Data()->mEmbedded = true;
  mPlatform->OpenUrl("https://example.org/c");
  ASSERT_EQ(spawned.size(), 3u);
  EXPECT_EQ(spawned[2], std::vector<std::string>({"xdg-open", "https://example.org/c"}));
  // The spawner captures the local vector by reference and must not outlive this test.
  QoShellSetSpawner(nullptr);
}

TEST_F(TWindowOpsTest, TheDisplayIsUsableOnlyWhenItExistsAndItsLastPresentIsDone) {
  StartWindow();
  EXPECT_TRUE(mPlatform->IsDisplayUsable());
  // Each condition is broken while the other holds, so each is shown to be enough on its own to
  // make the display unusable.
  mPollDisplay.mFlipDone = false;
  EXPECT_FALSE(mPlatform->IsDisplayUsable());
  mPollDisplay.mFlipDone = true;
  mPollDisplay.mHasHandler = false;
  EXPECT_FALSE(mPlatform->IsDisplayUsable());
}

TEST_F(TWindowOpsTest, TheRealRaiserBringsTheWindowOfTheClassToTheFront) {
  StartWindow();
  // With the window neither in front nor restored, both checks after the raise can pass only if
  // the raiser did its work. An unknown class name must give false.
  QoSetForegroundWindow(nullptr);
  ShowWindow(mWindow, SW_MINIMIZE);
  EXPECT_TRUE(RaiseInstanceWindow(gWindowClassName));
  EXPECT_EQ(GetForegroundWindow(), mWindow);
  EXPECT_FALSE(IsIconic(mWindow));
  EXPECT_FALSE(RaiseInstanceWindow("NoSuchClass_WNDCLASS"));
}

}  // namespace
