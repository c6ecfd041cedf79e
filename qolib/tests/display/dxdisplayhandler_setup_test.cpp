// TDXDisplayHandler::SetDisplay: creation, the forced full-screen cases, the fall-backs
// with their messages, the broken mark and the low-video-memory settings file.
#include <cstdio>
#include <fstream>

#include "dxdisplayhandler_fixture.h"

namespace {

constexpr const char* kFallbackFailed =
    "Failed to initialize window. Please try running the game again. If that doesn't help, try changing the screen "
    "resolution and color depth. If that fails, then your video card does not support this game.";

// A file that does not exist reads as an empty string, which the canvas test uses to show that
// nothing was written. Binary mode keeps the bytes unchanged for comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(TDisplayHandlerTest, WindowedDisplayCreatesTheDeviceStylesAndCentresTheWindow) {
  TDXDisplayHandler* handler = NewHandler();
  // The call is not quiet, so the check for no message boxes at the end means that none was
  // needed.
  handler->SetDisplay(800, 600, false, false, false, false);
  ASSERT_TRUE(handler->IsReady());
  EXPECT_FALSE(handler->IsFullScreen());
  EXPECT_TRUE(handler->IsDeviceValid());
  EXPECT_EQ(DWORD(GetWindowLongA(mPlatform.window, GWL_STYLE)), 0x00CE0000u);
  EXPECT_EQ(DWORD(GetWindowLongA(mPlatform.window, GWL_EXSTYLE)), WS_EX_APPWINDOW);
  RECT r{};
  GetWindowRect(mPlatform.window, &r);
  // The window's client is the display's size; the window around it is centred.
  RECT client{};
  GetClientRect(mPlatform.window, &client);
  EXPECT_EQ(client.right - client.left, 800);
  EXPECT_EQ(client.bottom - client.top, 600);
  // Centring goes by the outer rectangle, borders included: a window 810 wide would start at (1280
  // - 810) / 2 = 235.
  EXPECT_EQ(r.left, (1280 - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (1024 - (r.bottom - r.top)) / 2);
  EXPECT_TRUE(QoIsWindowVisible(mPlatform.window));
  EXPECT_EQ(mPlatform.displayChanged, 1);
  EXPECT_EQ(GetSetting("dxbroken", ""), TStr("0"));
  EXPECT_EQ(GetSetting("monitorfrequency", ""), TStr("60"));
  EXPECT_EQ(Data().mBitDepth, 32);
  // The default cursor is given once per process, with hot spot (2, 2).
  for (const TPoint& hot : mPlatform.cursorImageCalls) EXPECT_EQ(hot, TPoint(2, 2));
  // The upper limit is used instead of an exact count because an earlier test in the same process
  // may already have used up the single call, which leaves none here.
  EXPECT_LE(mPlatform.cursorImageCalls.size(), 1u);
  handler->SetDisplay(640, 480, false, true, false, false);
  EXPECT_LE(mPlatform.cursorImageCalls.size(), 1u);
  // Default device state.
  DWORD value = 0;
  IDirect3DDevice7* device = Data().mDevice;
  device->GetRenderState(D3DRENDERSTATE_ALPHAFUNC, &value);
  EXPECT_EQ(value, DWORD(D3DCMP_GREATEREQUAL));
  device->GetRenderState(D3DRENDERSTATE_ALPHAREF, &value);
  // With the greater-or-equal comparison, a reference of 1 rejects only pixels whose alpha is 0; 1
  // to 255 pass the alpha test.
  EXPECT_EQ(value, 1u);
  device->GetRenderState(D3DRENDERSTATE_ZENABLE, &value);
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(QoMessageBoxes().empty());
}

TEST_F(TDisplayHandlerTest, FullScreenDisplayTakesTopmostPopupStyles) {
  TDXDisplayHandler* handler = NewHandler();
  handler->SetDisplay(640, 480, true, false, false, false);
  ASSERT_TRUE(handler->IsReady());
  EXPECT_TRUE(handler->IsFullScreen());
  // The styles are compared as whole values, so no bit of the windowed style may be left over.
  EXPECT_EQ(DWORD(GetWindowLongA(mPlatform.window, GWL_STYLE)), WS_POPUP);
  EXPECT_EQ(DWORD(GetWindowLongA(mPlatform.window, GWL_EXSTYLE)), WS_EX_APPWINDOW | WS_EX_TOPMOST);
  EXPECT_EQ(QoActiveWindow(), mPlatform.window);
}

TEST_F(TDisplayHandlerTest, SameSizeAndModeWithoutForceOnlyMarksInitialised) {
  TDXDisplayHandler* handler = Ready(320, 240);
  // Counted after Ready, so only creations by the calls below make a difference. The fourth
  // argument is the force flag, the one thing that differs between the two calls.
  int creations = QoDDrawCalls(TQoDDrawCall::kCreate);
  handler->SetDisplay(320, 240, false, false, false, false);
  EXPECT_TRUE(handler->IsReady());
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kCreate), creations);
  handler->SetDisplay(320, 240, false, true, false, false);
  EXPECT_GT(QoDDrawCalls(TQoDDrawCall::kCreate), creations) << "force re-creates";
}

// Each row stops SetDisplay before it touches DirectDraw. The sleeps tell the ways out apart: 50
// ms for re-entry, 100 ms when minimised and none for the other two.
TEST_F(TDisplayHandlerTest, EarlyLeavesKeepTheDisplayUninitialised) {
  struct TCase {
    const char* name;
    void (*arrange)(TFakeDisplayPlatform&, TDXDisplayData&);
    std::vector<u32> sleeps;
  };
  const TCase cases[] = {
      {"re-entered", [](TFakeDisplayPlatform&, TDXDisplayData& d) { d.mInSetDisplay = true; }, {50}},
      {"minimised", [](TFakeDisplayPlatform& p, TDXDisplayData&) { p.minimised = true; }, {100}},
      {"inactive", [](TFakeDisplayPlatform& p, TDXDisplayData&) { p.active = false; }, {}},
      {"no platform", [](TFakeDisplayPlatform& p, TDXDisplayData&) { p.exists = false; }, {}},
  };
  for (const TCase& c : cases) {
    // A fresh platform drops the flags and sleeps of the previous row. It also drops the window,
    // so a new one is made before the handler.
    mPlatform = TFakeDisplayPlatform();
    mPlatform.window = QoCreateWindow(RECT{0, 0, 800, 600});
    TDXDisplayHandler* handler = NewHandler();
    c.arrange(mPlatform, Data());
    // In the re-entered row the guard is already true and belongs to the outer call, so it must
    // stay true. In the other rows it must be false again afterwards.
    bool guardBefore = Data().mInSetDisplay;
    handler->SetDisplay(320, 240, false, false, false, false);
    EXPECT_FALSE(handler->IsReady()) << c.name;
    EXPECT_EQ(mPlatform.sleeps, c.sleeps) << c.name;
    EXPECT_EQ(Data().mInSetDisplay, guardBefore) << c.name << ": the guard is left as found";
    EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kCreate), 0) << c.name;
  }
}

// Both rows ask for a window and get full screen without a message box; only the log tells why.
// The second row shows that an 800x600 window does not fit a desktop of exactly 800x600.
TEST_F(TDisplayHandlerTest, WindowThatCannotWorkIsForcedFullScreenWithALogLine) {
  struct TCase {
    const char* name;
    DWORD desktopWidth, desktopHeight;
    int colors;
    const char* line;
  };
  const TCase cases[] = {
      {"256 colours", 1280, 1024, 256, "SetDisplay Forcing Fullscreen (PALLETTED)"},
      {"desktop too small", 800, 600, -1, "SetDisplay Forcing Fullscreen (SMALL)"},
  };
  for (const TCase& c : cases) {
    DesktopProfile(c.desktopWidth, c.desktopHeight, c.colors);
    // The capture lives for one row, so each row starts its own and looks for its own line.
    TLogCapture log;
    TDXDisplayHandler* handler = NewHandler();
    handler->SetDisplay(800, 600, false, false, false, false);
    EXPECT_TRUE(handler->IsReady()) << c.name;
    EXPECT_TRUE(handler->IsFullScreen()) << c.name;
    EXPECT_TRUE(log.Has(c.line)) << c.name;
    EXPECT_TRUE(QoMessageBoxes().empty()) << c.name;
  }
}

// The same two desktops as in the forced full-screen test, but an embedded window cannot take the
// whole screen. The handler shows one message and ends the program instead.
TEST_F(TDisplayHandlerTest, EmbeddedWindowThatCannotWorkEndsTheProgramWithItsMessage) {
  struct TCase {
    const char* name;
    DWORD desktopWidth, desktopHeight;
    int colors;
    const char* text;
  };
  const TCase cases[] = {
      {"256 colours", 1280, 1024, 256,
       "You cannot run this application when your video mode is 8 bits or less. Change your display settings and "
       "run again."},
      {"desktop too small", 800, 600, -1,
       "You cannot run this application at your current screen resolution. Change your display settings and run "
       "again."},
  };
  for (const TCase& c : cases) {
    DesktopProfile(c.desktopWidth, c.desktopHeight, c.colors);
    // Drops the previous row's message box, as exactly one is expected in each row. The reset
    // takes the desktop size and windows with it, so both are set up again below.
    QoWinUserReset();
    QoDesktopSetSize(int(c.desktopWidth), int(c.desktopHeight));
    mPlatform.window = QoCreateWindow(RECT{0, 0, 800, 600});
    mPlatform.parent = QoCreateWindow(RECT{0, 0, 1024, 768});
    mPlatform.embedded = true;
    TDXDisplayHandler* handler = NewHandler();
    UINT code = 0;
    // A try block is used here because the exit code is needed afterwards. The line after
    // SetDisplay is reached only if the exit hook was not called.
    try {
      handler->SetDisplay(800, 600, false, false, false, true);
      ADD_FAILURE() << c.name << ": the program should have ended";
    } catch (const TExitCalled& e) {
      code = e.code;
    }
    EXPECT_EQ(code, UINT(-1)) << c.name;
    ASSERT_EQ(QoMessageBoxes().size(), 1u) << c.name;
    EXPECT_EQ(QoMessageBoxes()[0].text, c.text) << c.name;
    EXPECT_EQ(QoMessageBoxes()[0].caption, "Error") << c.name;
    EXPECT_EQ(QoMessageBoxes()[0].type, MB_ICONEXCLAMATION) << c.name;
    // The exit leaves SetDisplay as an exception, so this holds only if the guard is also cleared
    // while unwinding.
    EXPECT_FALSE(Data().mInSetDisplay) << c.name << ": the guard is cleared on the way out";
  }
}

TEST_F(TDisplayHandlerTest, FailedWindowOnTooSmallDesktopTellsTheUserAndTriesFullScreen) {
  // In host-window mode the early size test is skipped, so the context refuses the window.
  DesktopProfile(800, 600, -1);
  mPlatform.hostWindowMode = true;
  TDXDisplayHandler* handler = NewHandler();
  handler->SetDisplay(800, 600, false, false, false, false);
  EXPECT_TRUE(handler->IsReady());
  EXPECT_TRUE(handler->IsFullScreen());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot run in a window when your desktop is set to 800x600 or lower "
                                                  "resolution. Switching to full screen."});
  // This call fails in the same way but is quiet, so the box count stays at the one from the first
  // call. It is forced so that the set-up runs again.
  handler->SetDisplay(800, 600, false, true, true, false);
  EXPECT_EQ(QoMessageBoxes().size(), 1u) << "quiet shows nothing";
}

TEST_F(TDisplayHandlerTest, FailedFullScreenFallBackEndsWithTheLastMessageAndAQuit) {
  TLogCapture log;
  // The -1 keeps creation failing, so neither the window nor the full-screen attempt can succeed.
  QoDDrawFail(TQoDDrawCall::kCreate, DDERR_GENERIC, -1);
  TDXDisplayHandler* handler = NewHandler();
  handler->SetDisplay(800, 600, false, false, false, false);
  EXPECT_FALSE(handler->IsReady());
  EXPECT_TRUE(log.Has("ERROR FALLBACK FAILED"));
  // The display's own full-screen open may add its box in between.
  std::vector<TQoMessageBox> boxes = QoMessageBoxes();
  // Only the first and last boxes are fixed, so the checks use front and back and accept something
  // in between.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes.front().text, "Failed to initialize windowed mode. Trying full screen.");
  EXPECT_EQ(boxes.back().text, kFallbackFailed);
  EXPECT_EQ(boxes.back().owner, mPlatform.window);
  EXPECT_EQ(boxes.back().type, MB_ICONHAND);
  EXPECT_TRUE(QoQuitPosted());
  EXPECT_TRUE(Data().mFatal);
  // The first failure only posts a quit and sets mFatal, and SetDisplay returns normally. It is
  // the next set-up that finds mFatal and exits.
  EXPECT_THROW(handler->SetDisplay(800, 600, false, true, false, false), TExitCalled)
      << "after a fatal failure the next set-up ends the program";
}

TEST_F(TDisplayHandlerTest, FailedFullScreenTriesAWindowAndSaysSoAfterwards) {
  // Full screen fails once; the window then works.
  QoDDrawFail(TQoDDrawCall::kSetDisplayMode, DDERR_GENERIC, -1);
  // The mode change that was made to fail belongs to full screen only, so the window attempt does
  // not meet it and the display ends up ready.
  TDXDisplayHandler* handler = NewHandler();
  handler->SetDisplay(800, 600, true, false, false, false);
  EXPECT_TRUE(handler->IsReady());
  EXPECT_FALSE(handler->IsFullScreen());
  // The display's own full-screen open may have said something first; ours comes last.
  ASSERT_FALSE(BoxTexts().empty());
  EXPECT_EQ(BoxTexts().back(),
            "Failed to initialize full screen mode. Your video card is not supported. Trying to run in a window.");
}

TEST_F(TDisplayHandlerTest, FailureInTheBackgroundOnlyMarksTheDisplayBroken) {
  TLogCapture log;
  // With no foreground window the failure is not put before the user: there is no box and no
  // full-screen attempt to report. The display is marked broken, and the mark is also kept in the
  // dxbroken setting.
  QoSetForegroundWindow(nullptr);
  QoDDrawFail(TQoDDrawCall::kCreate, DDERR_GENERIC, -1);
  TDXDisplayHandler* handler = NewHandler();
  handler->SetDisplay(800, 600, false, false, false, false);
  EXPECT_TRUE(log.Has("SetDisplay marking DirectX Broken: ACTIVE, BACKGROUND"));
  EXPECT_TRUE(Data().mBroken);
  EXPECT_EQ(GetSetting("dxbroken", ""), TStr("1"));
  EXPECT_TRUE(QoMessageBoxes().empty());
}

// Full screen does not help here, unlike on the 256-colour desktop, where the handler switches to
// it. The program ends even though full screen was asked for.
TEST_F(TDisplayHandlerTest, SixteenColourDesktopEndsTheProgramWithTheColourMessage) {
  DesktopProfile(1280, 1024, 16);
  TDXDisplayHandler* handler = NewHandler();
  EXPECT_THROW(handler->SetDisplay(800, 600, true, false, false, false), TExitCalled);
  ASSERT_EQ(QoMessageBoxes().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this compares just the
  // beginning of the text.
  EXPECT_EQ(QoMessageBoxes()[0].text.rfind("DirectX requires that you have your screen set to 256 color mode", 0), 0u);
  EXPECT_EQ(QoMessageBoxes()[0].type, MB_OK);
  EXPECT_TRUE(Data().mFatal);
}

TEST_F(TDisplayHandlerTest, OutOfVideoMemoryWritesTheSettingsFileAndGoesSixteenBit) {
  TLogCapture log;
  TDXDisplayHandler* handler = Ready(640, 480);
  // The event itself re-creates nothing. It marks the display broken and writes the file, and the
  // change to 16 bits waits for the Restore below.
  handler->OnOutOfVideoMemory();
  EXPECT_TRUE(log.Has("OutOfVideoMemory triggered!"));
  EXPECT_TRUE(Data().mBroken);
  std::string file = ReadFile(mCommon + "/display.xml");
  EXPECT_NE(file.find("<Settings"), std::string::npos) << file;
  EXPECT_NE(file.find("LowMemoryVideo=\"1\""), std::string::npos) << file;
  handler->OnOutOfVideoMemory();
  EXPECT_EQ(ReadFile(mCommon + "/display.xml"), file) << "a second event changes nothing";

  // The restore re-creates: the reconfiguring box, then a 16-bit full-screen display.
  handler->Restore();
  EXPECT_TRUE(log.Has("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()"));
  // Ready was quiet and OnOutOfVideoMemory shows nothing, so the single box comes from the
  // restore.
  ASSERT_EQ(QoMessageBoxes().size(), 1u);
  EXPECT_EQ(QoMessageBoxes()[0].caption, "Reconfiguring");
  EXPECT_EQ(QoMessageBoxes()[0].owner, mPlatform.window);
  EXPECT_TRUE(handler->IsReady());
  EXPECT_TRUE(handler->IsFullScreen());
  EXPECT_EQ(Data().mBitDepth, 16);
  EXPECT_EQ(handler->GetRendererOption("16bitmode"), TStr("1"));

  // The next start reads the file: 16-bit full screen, and no way back to a window.
  TLogCapture nextLog;
  // The file is read while the handler is constructed, so nextLog has to exist before this line to
  // catch the message.
  handler = NewHandler();
  EXPECT_TRUE(nextLog.Has("Low memory video card setting enabled!"));
  // The call asks for a window; the setting from the file overrides it, and SetFullScreen refuses
  // to go back as well.
  handler->SetDisplay(640, 480, false, false, false, false);
  EXPECT_TRUE(nextLog.Has("SetDisplay Forcing Fullscreen (MEMORY)"));
  EXPECT_TRUE(handler->IsFullScreen());
  EXPECT_EQ(Data().mBitDepth, 16);
  EXPECT_FALSE(handler->SetFullScreen(false));
}

// A display its host shows inside a window of its own never goes full screen: a settings
// file asking for the low-memory configuration is not taken up, and running out of video
// memory writes none and leaves the display as it is.
TEST_F(TDisplayHandlerTest, ACanvasDisplayNeitherTakesUpNorWritesTheLowMemorySetting) {
  // The setting and the file are both in place before the handler is constructed, since that is
  // when the file is read.
  gSettings[kSettingCanvasDisplay] = "1";
  const std::string file = mCommon + "/display.xml";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // handler looks for it.
  std::ofstream(file, std::ios::binary) << "<Settings LowMemoryVideo=\"1\"/>";
  TDXDisplayHandler* handler = Ready(640, 480);
  EXPECT_FALSE(Data().mLowMemoryVideo);
  EXPECT_FALSE(handler->IsFullScreen());
  // The test's own file has to go, or the empty read further down could not show that running out
  // of memory wrote none.
  std::remove(file.c_str());
  TLogCapture log;
  handler->OnOutOfVideoMemory();
  EXPECT_TRUE(log.Has("OutOfVideoMemory triggered: the canvas display stays as it is"));
  EXPECT_FALSE(Data().mBroken);
  EXPECT_FALSE(Data().mLowMemoryVideo);
  EXPECT_EQ(ReadFile(file), "") << "no settings file";
  EXPECT_EQ(handler->GetRendererOption("16bitmode"), TStr("0"));
}

// The texts are a cut-off element, plain rubbish, the right attribute on a wrong root element, and
// a well-formed file that turns the setting off. None of them may switch low memory on.
TEST_F(TDisplayHandlerTest, DamagedSettingsFileIsIgnored) {
  const char* texts[] = {"<Settings LowMemoryVideo=", "garbage \x01\x02", "<Other LowMemoryVideo=\"1\"/>",
                         "<Settings LowMemoryVideo=\"0\"/>"};
  for (const char* text : texts) {
    std::ofstream(mCommon + "/display.xml", std::ios::binary) << text;
    // Constructing the handler is enough to read the file, so no display is set up here.
    NewHandler();
    EXPECT_FALSE(Data().mLowMemoryVideo) << text;
  }
}

TEST_F(TDisplayHandlerTest, SwitchingToAWindowIsRefusedWhereAWindowCannotWork) {
  TDXDisplayHandler* handler = Ready(640, 480, true);
  // Overrides only what the context believes about the desktop: colours first, then width and
  // height. The display stays 640x480, so 300x200 is too small for it and 1280x1024 leaves room.
  Data().mContext->SetDesktopMode(256, 1280, 1024);
  EXPECT_FALSE(handler->SetFullScreen(false)) << "palettised desktop";
  Data().mContext->SetDesktopMode(-1, 300, 200);
  EXPECT_FALSE(handler->SetFullScreen(false)) << "desktop too small";
  Data().mContext->SetDesktopMode(-1, 1280, 1024);
  EXPECT_TRUE(handler->SetFullScreen(false));
  EXPECT_FALSE(handler->IsFullScreen());
}

TEST_F(TDisplayHandlerTest, BrokenMarkIsThrottledForTextureData) {
  TDXDisplayHandler* handler = Ready();
  mPlatform.time = 5000;
  handler->MarkBroken();
  // MarkBroken raised the flag itself; it is lowered so that the throttled calls show their own
  // effect.
  Data().mBroken = false;
  mPlatform.time = 5200;
  handler->MarkBrokenThrottled();
  EXPECT_FALSE(Data().mBroken) << "within 250 ms";
  mPlatform.time = 5300;
  // This is 300 ms after the real mark but only 100 ms after the refused one. It succeeds because
  // a refused call does not restart the interval.
  handler->MarkBrokenThrottled();
  EXPECT_TRUE(Data().mBroken);
  EXPECT_FALSE(handler->IsReady());
}
