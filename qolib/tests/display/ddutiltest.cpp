// CDisplay and CDisplaySurface over the stand-in: full-screen and windowed opening with
// their fall-backs, presentation, and surfaces.
#include <gtest/gtest.h>

#include "ddfixture.h"
#include "logcapture.h"
#include "platform/ddraw/headless/headlesssink.h"
#include "win/display/ddutil.h"
#include "win/display/dxhost.h"

namespace {

// A made-up handle value; the tests pass it to the display and use it as the key under which the
// headless sink keeps a window rectangle.
const HWND kUtilWindow = reinterpret_cast<HWND>(0x10);

struct TDisplayTest : ::testing::Test {
  TDxHost host;
  void SetUp() override {
    QoResetStandIn();
    SetDxHost(&host);
  }
  void TearDown() override { SetDxHost(nullptr); }
  // Asks DirectDraw for the mode in force, so a test sees the depth that was really set and not
  // the one it asked for. The display must be open, because the DirectDraw pointer is used
  // unchecked.
  DWORD ModeBits(CDisplay& display) {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    // DirectDraw tells the structure's version by dwSize, so it must be filled in before the call.
    d.dwSize = sizeof d;
    display.GetDirectDraw()->GetDisplayMode(&d);
    return d.ddpfPixelFormat.dwRGBBitCount;
  }
};

// Starts from the default profile and replaces the modes and the memory of the first adapter only.
// The default 256u << 20 is 256 MB, enough to keep the memory size from deciding the depth.
TQoDisplayProfile WithModes(std::vector<TQoDisplayMode> modes, DWORD videoMemory = 256u << 20) {
  TQoDisplayProfile p = QoDefaultDisplayProfile();
  p.adapters[0].modes = modes;
  p.adapters[0].videoMemory = videoMemory;
  return p;
}

}  // namespace

TEST_F(TDisplayTest, FullScreenOnLittleVideoMemoryChoosesSixteenBits) {
  TLogCapture log;
  // Both depths are on offer at 800x600, so the 16 bits expected below come from the 8 MB of video
  // memory and not from a missing 32-bit mode.
  QoDDrawSetProfile(WithModes({{800, 600, 16}, {800, 600, 32}}, 8u << 20));
  CDisplay display;
  ASSERT_EQ(display.OpenFullScreen(kUtilWindow, 800, 600, 32, 0), S_OK);
  EXPECT_EQ(ModeBits(display), 16u);
  EXPECT_TRUE(log.Has("Created screen at 16 bpp.")) << log.Text();
  EXPECT_FALSE(display.IsWindowed());
  EXPECT_EQ(display.GetWindowRect().right, 800);
}

TEST_F(TDisplayTest, FullScreenModeDepthFollowsTheEnumeration) {
  struct TCase {
    std::vector<TQoDisplayMode> modes;
    DWORD asked, want;
  };
  // With 32 asked, 16 is preferred to 24 and 32 is taken when present. In the third case the
  // 16-bit mode exists only at 640x480, so an 800x600 request for 16 ends at 32. A lone 24-bit
  // mode is accepted as the last choice.
  const TCase cases[] = {{{{800, 600, 24}, {800, 600, 16}}, 32, 16},
                         {{{800, 600, 24}, {800, 600, 32}}, 32, 32},
                         {{{800, 600, 32}, {640, 480, 16}}, 16, 32},
                         {{{800, 600, 24}}, 32, 24}};
  for (const TCase& c : cases) {
    QoResetStandIn();
    QoDDrawSetProfile(WithModes(c.modes));
    CDisplay display;
    ASSERT_EQ(display.OpenFullScreen(kUtilWindow, 800, 600, c.asked, 0), S_OK) << "asked " << c.asked;
    EXPECT_EQ(ModeBits(display), c.want) << "asked " << c.asked;
  }
}

TEST_F(TDisplayTest, NoUsableDeviceShowsTheMessageOnlyBeforeAnyDisplayOpened) {
  TLogCapture log;
  CDisplay display;
  // The default profile has a single adapter, so one refused mode change leaves no other device to
  // try and the open ends in E_FAIL.
  QoDDrawFail(TQoDDrawCall::kSetDisplayMode, DDERR_GENERIC);
  EXPECT_EQ(display.OpenFullScreen(kUtilWindow, 800, 600, 32, 0), E_FAIL);
  ASSERT_EQ(host.mMessageBoxes.size(), 1u);
  EXPECT_EQ(host.mMessageBoxes[0].caption, TStr("Error"));
  EXPECT_TRUE(log.Has("Failed to create screen at 32 bpp."));
  EXPECT_TRUE(log.Has("Failed to create a DirectDraw device after trying all GUIDs"));
  // A successful windowed open on the same object is what silences the message box for later
  // failures.
  ASSERT_EQ(display.OpenWindowed(kUtilWindow, nullptr, 320, 200, false, 0), S_OK);
  // The failure is armed again for the second attempt, which returns the same E_FAIL but must
  // leave the message count at 1.
  QoDDrawFail(TQoDDrawCall::kSetDisplayMode, DDERR_GENERIC);
  EXPECT_EQ(display.OpenFullScreen(kUtilWindow, 800, 600, 32, 0), E_FAIL);
  EXPECT_EQ(host.mMessageBoxes.size(), 1u) << "a display was opened before";
}

TEST_F(TDisplayTest, FullScreenFailureRetriesOnTheNextDevice) {
  TQoDisplayProfile p = QoDefaultDisplayProfile();
  // The second adapter gets its own description, which is how the test later tells the device that
  // was opened from the first.
  p.adapters.push_back(QoDefaultAdapter());
  p.adapters[1].description = "Second";
  QoDDrawSetProfile(p);
  CDisplay display;
  // The failure meets the first device's attempt and is used up there, so the retry on the second
  // device goes through.
  QoDDrawFail(TQoDDrawCall::kSetCooperativeLevel, DDERR_GENERIC);
  ASSERT_EQ(display.OpenFullScreen(kUtilWindow, 800, 600, 32, 0), S_OK);
  DDDEVICEIDENTIFIER2 id;
  display.GetDirectDraw()->GetDeviceIdentifier(&id, 0);
  EXPECT_STREQ(id.szDescription, "Second");
}

TEST_F(TDisplayTest, AlphaChannelRequestFallsBackOnce) {
  TLogCapture log;
  CDisplay display;
  // The first surface creation is refused, so S_OK is possible only if the open tries again. The
  // log line shows that the refused attempt was the one with the alpha channel.
  QoDDrawFail(TQoDDrawCall::kCreateSurface, DDERR_INVALIDCAPS);
  ASSERT_EQ(display.OpenFullScreen(kUtilWindow, 800, 600, 32, 0x4), S_OK);
  EXPECT_TRUE(log.Has("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL"));
}

TEST_F(TDisplayTest, PresentOnALostDisplayRestoresBothSurfaces) {
  CDisplay display;
  ASSERT_EQ(display.OpenWindowed(kUtilWindow, nullptr, 64, 48, false, 0), S_OK);
  QoDDrawLoseAllSurfaces();
  // Present reports the loss even though it restores both surfaces in the same call. Restored
  // surfaces do not get their old pixels back, so a caller has to draw the frame again before the
  // next Present.
  EXPECT_EQ(display.Present(), DDERR_SURFACELOST);
  EXPECT_EQ(display.GetFrontBuffer()->IsLost(), DD_OK);
  EXPECT_EQ(display.GetBackBuffer()->IsLost(), DD_OK);
  EXPECT_EQ(display.Present(), DD_OK);
}

TEST_F(TDisplayTest, BlitBackToFrontMovesThePresentationUntilTheBoundsAreRefreshed) {
  // The rectangle is 74 - 10 = 64 wide and 68 - 20 = 48 high, the same size as the display opened
  // below.
  QoHeadlessSink()->SetWindowRect(kUtilWindow, RECT{10, 20, 74, 68});
  CDisplay display;
  ASSERT_EQ(display.OpenWindowed(kUtilWindow, nullptr, 64, 48, false, 0), S_OK);
  EXPECT_EQ(display.GetWindowRect().left, 10);
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x00FF8800u;
  display.GetBackBuffer()->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
  // The destination comes first, in screen coordinates, then the source in the back buffer. Right
  // and bottom are exclusive: pixel 30,30 takes the fill colour, while 34,34 stays black.
  ASSERT_EQ(display.BlitBackToFront(RECT{30, 30, 34, 34}, RECT{0, 0, 4, 4}), DD_OK);
  EXPECT_EQ(display.GetWindowRect().left, 30);
  EXPECT_EQ(QoHeadlessSink()->Pixel(30, 30), 0xFFFF8800u);
  EXPECT_EQ(QoHeadlessSink()->Pixel(34, 34), 0xFF000000u);
  // Present reuses the rectangle left by the blit and does not ask the window for its position
  // again.
  EXPECT_EQ(display.Present(), DD_OK);
  EXPECT_EQ(display.GetWindowRect().left, 30) << "still the blitted rectangle";
  // Reads the window's real position back, so left returns from 30 to 10 and the origin's y is 20.
  display.RefreshWindowRect();
  EXPECT_EQ(display.GetWindowRect().left, 10);
  POINT origin;
  display.GetWindowOrigin(&origin);
  EXPECT_EQ(origin.y, 20);
}

TEST_F(TDisplayTest, WindowedOpenReturnsItsFailures) {
  TLogCapture log;
  struct TCase {
    TQoDDrawCall call;
    int skip;
    HRESULT injected, want;
  };
  // Most errors come back unchanged, but a refused cooperative level turns into E_FAIL. The skip
  // of 1 lets the first surface be created and fails the second, so both creation steps are
  // covered.
  const TCase cases[] = {{TQoDDrawCall::kCreate, 0, DDERR_GENERIC, DDERR_GENERIC},
                         {TQoDDrawCall::kSetCooperativeLevel, 0, DDERR_INVALIDPARAMS, E_FAIL},
                         {TQoDDrawCall::kCreateSurface, 0, DDERR_OUTOFVIDEOMEMORY, DDERR_OUTOFVIDEOMEMORY},
                         {TQoDDrawCall::kCreateSurface, 1, DDERR_OUTOFMEMORY, DDERR_OUTOFMEMORY},
                         {TQoDDrawCall::kCreateClipper, 0, DDERR_GENERIC, DDERR_GENERIC}};
  for (const TCase& c : cases) {
    QoResetStandIn();
    CDisplay display;
    QoDDrawFail(c.call, c.injected, 1, c.skip);
    EXPECT_EQ(display.OpenWindowed(kUtilWindow, nullptr, 64, 48, false, 0), c.want) << int(c.call);
  }
  // The host is not reset inside the loop, so this total covers all five cases: running out of
  // video memory is reported once.
  EXPECT_EQ(host.mOutOfVideoMemoryReports, 1);
  EXPECT_TRUE(log.Has("DX Error:  (0x8876017c), File ddutil.cpp"));
}

TEST_F(TDisplayTest, DisplaySurfacesAreCreatedInTheGivenFormat) {
  CDisplay display;
  CDisplaySurface* surface = nullptr;
  // Before the display is opened even a valid out pointer gives E_POINTER; once it is open, a null
  // out pointer gives E_INVALIDARG.
  EXPECT_EQ(display.CreateDisplaySurface(&surface, 8, 8, nullptr, nullptr), E_POINTER);
  ASSERT_EQ(display.OpenWindowed(kUtilWindow, nullptr, 64, 48, false, 0), S_OK);
  EXPECT_EQ(display.CreateDisplaySurface(nullptr, 8, 8, nullptr, nullptr), E_INVALIDARG);
  DDPIXELFORMAT format = QoMakePixelFormat(TQoPixelKind::kR5G6B5);
  ASSERT_EQ(display.CreateDisplaySurface(&surface, 8, 4, &format, nullptr), S_OK);
  EXPECT_EQ(surface->GetDesc().ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(surface->GetDesc().ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN, DDSCAPS_OFFSCREENPLAIN);
  // A GDI colour keeps red in its lowest byte. Red 255 becomes 31 in five bits, and 31 << 11 is
  // 0xF800.
  EXPECT_EQ(surface->ToSurfaceColor(0x0000FF), 0xF800u) << "GDI red";
  ASSERT_EQ(surface->SetSourceKey(0xFF00FF), DD_OK);
  EXPECT_TRUE(surface->IsKeyed());
  // The caller owns the created surface and deletes it.
  delete surface;
  // The variable still holds the deleted surface's address, so the null checked below can only
  // come from the failing call clearing it.
  QoDDrawFail(TQoDDrawCall::kCreateSurface, DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(display.CreateDisplaySurface(&surface, 8, 8, nullptr, nullptr), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(surface, nullptr);
  DWORD shift, bits;
  // 0x07E0 has its lowest set bit at position 5 and six set bits in a row, the green field of a
  // 5-6-5 format.
  CDisplaySurface::MaskShift(0x07E0, &shift, &bits);
  EXPECT_EQ(shift, 5u);
  EXPECT_EQ(bits, 6u);
  // An empty mask has no lowest set bit to find, so shift and width must both come out as 0.
  CDisplaySurface::MaskShift(0, &shift, &bits);
  EXPECT_EQ(shift + bits, 0u);
}
