// The software cursor: drawing on the visible surface without leaving a trace, the
// colour key and alpha blending of the images, and the bounded wait of the cursor thread.
#include <thread>

#include "dxdisplayhandler_fixture.h"
#include "win/display/dxcursor.h"
#include "win/display/dxmouselock.h"

namespace {

// Fills the visible surface with a known pattern, so a test can tell a pixel the cursor left
// behind from one that was properly restored.
class TCursorTest : public TDisplayHandlerTest {
 protected:
  void SetUp() override {
    TDisplayHandlerTest::SetUp();
    Ready(320, 240);
    Front(0, 0);  // check the surface is readable
    FillFront();
  }
  // Steps of 7 across and 131 down give every pixel of the 64x64 block checked by Traces its own
  // value, so background restored even one pixel off is noticed. Pixel 10,10 is 70 + 1310 = 1380.
  // The mask drops the top byte, which holds no colour.
  static u32 Pattern(i32 x, i32 y) { return u32(x * 7 + y * 131) & 0xFFFFFFu; }
  // Has to run again whenever the display is recreated or drawn over, since Traces compares
  // against this pattern.
  void FillFront() {
    IDirectDrawSurface7* front = Data().mContext->GetFrontBuffer();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(front->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    mFrontW = i32(d.dwWidth);
    mFrontH = i32(d.dwHeight);
    // lPitch counts bytes and may exceed the visible width, so a row is found through lPitch / 4
    // and not through the width. This relies on a 32-bit surface.
    for (i32 y = 0; y < mFrontH; ++y)
      for (i32 x = 0; x < mFrontW; ++x) static_cast<u32*>(d.lpSurface)[size_t(y) * (d.lPitch / 4) + x] = Pattern(x, y);
    front->Unlock(nullptr);
  }
  // Reads one pixel under a lock of its own, with the top byte removed to match Pattern. The
  // coordinates are not checked and must lie inside the surface.
  u32 Front(i32 x, i32 y) {
    IDirectDrawSurface7* front = Data().mContext->GetFrontBuffer();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(front->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    u32 p = static_cast<u32*>(d.lpSurface)[size_t(y) * (d.lPitch / 4) + x] & 0xFFFFFFu;
    front->Unlock(nullptr);
    return p;
  }
  // Pixels that differ from the pattern, outside the rectangle allowed to differ.
  // One lock for the whole block: every unlock of the visible surface presents it.
  int Traces(const TRect& allowed) {
    IDirectDrawSurface7* front = Data().mContext->GetFrontBuffer();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(front->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    int count = 0;
    // Looks at the top left 64x64 pixels only, so a cursor position used with this check has to
    // stay within that block.
    for (i32 y = 0; y < 64; ++y)
      for (i32 x = 0; x < 64; ++x) {
        u32 p = static_cast<u32*>(d.lpSurface)[size_t(y) * (d.lPitch / 4) + x] & 0xFFFFFFu;
        if (!allowed.Contains(TPoint(x, y)) && p != Pattern(x, y)) ++count;
      }
    front->Unlock(nullptr);
    return count;
  }
  // Makes a 4x4 ARGB image whose top left pixel can differ, for testing transparency at a known
  // place. The pitch is used as a count of pixels here, not bytes, unlike the surface's lPitch.
  TTextureRef Image(u32 fill, u32 corner) {
    TTextureRef t = mTextures.Make(4, 4);
    u32* p = nullptr;
    i32 pitch = 0;
    EXPECT_TRUE(mTextures.Lock(t.get(), &p, &pitch));
    for (i32 y = 0; y < 4; ++y)
      for (i32 x = 0; x < 4; ++x) p[y * pitch + x] = fill;
    p[0] = corner;
    mTextures.Unlock(t.get());
    return t;
  }
  // A background draw of the cursor thread, 20 ms after the last.
  TPoint BackgroundDraw() {
    mPlatform.time += 20;
    return mHandler->DrawMouse(-1, -1);
  }
  void MouseAt(int x, int y) { QoDesktopSetMouse(x, y); }

  i32 mFrontW = 0, mFrontH = 0;
};

}  // namespace

TEST_F(TCursorTest, MovingTheCursorLeavesNoTrace) {
  ASSERT_TRUE(mHandler->SetMouseImage(0, Image(0xFFFF0000u, 0xFFFF00FFu), 0, 0, false));
  // The desktop position is set first, because a background draw is given no coordinates and has
  // to look the mouse up itself.
  MouseAt(10, 10);
  mHandler->DrawMouse(10, 10);  // the window procedure's call: the position becomes known
  BackgroundDraw();
  // Premultiplied runs with a shift by 8: full red lands as 254.
  EXPECT_EQ(Front(11, 10), 0xFE0000u) << "cursor drawn";
  EXPECT_EQ(Front(10, 10), Pattern(10, 10)) << "magenta is transparent";
  EXPECT_EQ(Traces(TRect(10, 10, 14, 14)), 0);

  // Moves smaller than the cursor overlap the old position.
  const TPoint moves[] = {{12, 11}, {11, 13}, {9, 9}, {30, 30}, {31, 29}};
  // From 12,11 to 11,13 the images share three columns and two rows, so the old cursor must be
  // gone before the new background is saved, or its pixels would be saved as background. The jump
  // to 30,30 covers a move without overlap.
  for (const TPoint& m : moves) {
    MouseAt(m.x, m.y);
    TPoint drawn = BackgroundDraw();
    EXPECT_EQ(drawn, m);
    // One pixel in from the corner, because the corner itself is magenta and not drawn.
    EXPECT_EQ(Front(m.x + 1, m.y + 1), 0xFE0000u) << m.x << "," << m.y;
    EXPECT_EQ(Traces(TRect(m.x, m.y, m.x + 4, m.y + 4)), 0) << "after moving to " << m.x << "," << m.y;
  }
  mHandler->EraseMouse();
  EXPECT_EQ(Traces(TRect()), 0) << "erased completely";
}

TEST_F(TCursorTest, BackgroundDrawsAreSpacedAndSkipAnUnmovedCursor) {
  ASSERT_TRUE(mHandler->SetMouseImage(0, Image(0xFF00FF00u, 0xFF00FF00u), 0, 0, false));
  MouseAt(20, 20);
  // Although the desktop mouse is already at 20,20, the cursor stays unplaced until a call with
  // real coordinates arrives.
  EXPECT_EQ(mHandler->DrawMouse(-1, -1).x, -1) << "a background call does not learn the position";
  mHandler->DrawMouse(20, 20);
  BackgroundDraw();
  ASSERT_EQ(Front(20, 20), 0x00FE00u);
  MouseAt(40, 40);
  // 5 ms is below the 16 ms spacing, so the move to 40,40 is not shown yet. The next background
  // draw adds 20 ms and comes 25 ms after the last one that drew.
  mPlatform.time += 5;
  mHandler->DrawMouse(-1, -1);
  EXPECT_EQ(Front(40, 40), Pattern(40, 40)) << "less than 16 ms after the last draw";
  BackgroundDraw();
  EXPECT_EQ(Front(40, 40), 0x00FE00u);
}

TEST_F(TCursorTest, AlternateImageBlendsByItsAlpha) {
  // White screen under the cursor; the alternate pixel is black with alpha 128.
  IDirectDrawSurface7* front = Data().mContext->GetFrontBuffer();
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0xFFFFFF;
  front->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  ASSERT_TRUE(mHandler->SetMouseImage(0, Image(0xFFFF0000u, 0xFFFF0000u), 0, 0, false));
  // The alternate image has its alpha in the top byte: 0x80 is 128 for the body, and the corner
  // has 0.
  ASSERT_TRUE(mHandler->SetMouseImage(1, Image(0x80000000u, 0x00000000u), 0, 0, true));
  MouseAt(50, 50);
  mHandler->DrawMouse(50, 50);
  BackgroundDraw();
  // Black adds nothing, so only the screen's share is left: 255 - 128 = 127, and 255 x 127 =
  // 32385, which shifted right by 8 is 126, or 0x7E. The equal channels also show that the red
  // image 0 is not mixed in.
  EXPECT_EQ(Front(51, 51), 0x7E7E7Eu) << "(255 x 127) >> 8 in each channel";
  EXPECT_EQ(Front(50, 50), 0xFFFFFFu) << "alpha 0 is not drawn";
}

TEST_F(TCursorTest, BackgroundDrawGivesUpWhileTheDisplayIsBeingChanged) {
  ASSERT_TRUE(mHandler->SetMouseImage(0, Image(0xFFFF0000u, 0xFFFF0000u), 0, 0, false));
  MouseAt(10, 10);
  mHandler->DrawMouse(10, 10);
  TDXMouseLock held(Data().mContext->GetMouseMutex(), false);
  ASSERT_TRUE(held.IsHeld());
  mPlatform.time += 20;
  // The draw has to come from another thread, since this one holds the mutex. That join returns at
  // all shows the wait is bounded; an endless wait would hang the test here.
  std::thread cursorThread([this] { mHandler->DrawMouse(-1, -1); });
  cursorThread.join();
  EXPECT_EQ(Front(11, 11), Pattern(11, 11)) << "nothing drawn while the mutex is held elsewhere";
}

TEST_F(TCursorTest, PresentDrawsTheCursorIntoTheFrameAndKeepsTheBackBufferClean) {
  ASSERT_TRUE(mHandler->SetMouseImage(0, Image(0xFF0000FFu, 0xFF0000FFu), 0, 0, false));
  MouseAt(8, 8);
  mHandler->DrawMouse(8, 8);
  ASSERT_TRUE(mHandler->BeginDraw(false));
  // The cursor must be in the frame when it is presented and gone from the back buffer afterwards,
  // otherwise the next frame would start with an old cursor in it. Blue 255 arrives as 254, or
  // 0xFE.
  mHandler->EndDraw(true);
  EXPECT_EQ(Front(9, 9), 0x0000FEu) << "the presented frame carries the cursor";
  EXPECT_EQ(BackPixel(9, 9), 0u) << "the back buffer is clean for the next frame";
}

TEST_F(TCursorTest, CursorComesBackAfterTheDisplayIsCreatedAgain) {
  ASSERT_TRUE(mHandler->SetMouseImage(0, Image(0xFFFF0000u, 0xFFFF0000u), 0, 0, false));
  // Creating the display again replaces its surfaces, so the cursor has to be set up anew from the
  // images the handler kept.
  mHandler->SetDisplay(320, 240, false, true, true, false);
  ASSERT_TRUE(mHandler->IsReady());
  // The next presented frame applies the images to the new display again.
  ASSERT_TRUE(mHandler->BeginDraw(false));
  mHandler->EndDraw(true);
  EXPECT_EQ(Front(1, 1), 0xFE0000u) << "the frame shows the cursor at the last mouse position";
  // Erase before refilling: a later erase would otherwise put the background saved from the old
  // frame over the new pattern and count as a trace.
  mHandler->EraseMouse();
  FillFront();
  MouseAt(15, 15);
  mHandler->DrawMouse(15, 15);
  BackgroundDraw();
  EXPECT_EQ(Front(16, 16), 0xFE0000u);
  mHandler->EraseMouse();
  EXPECT_EQ(Traces(TRect()), 0);
}

TEST_F(TCursorTest, ReleasingTheDisplayReleasesTheCursorSurfacesAndForgetsThePosition) {
  TTextureRef image = Image(0xFFFF0000u, 0xFFFF0000u);
  // Counted after the image is made, so the image's own surface is already included and the
  // difference of 3 belongs to the cursor alone.
  const int withoutCursor = QoDDrawLiveSurfaces();
  ASSERT_TRUE(mHandler->SetMouseImage(0, image, 0, 0, false));
  ASSERT_EQ(QoDDrawLiveSurfaces(), withoutCursor + 3) << "two save surfaces and the compose surface";
  MouseAt(10, 10);
  ASSERT_EQ(mHandler->DrawMouse(10, 10), TPoint(10, 10));

  // The image survives because the test still holds a reference to it, while the three cursor
  // surfaces go with the display.
  mHandler->ReleaseDisplay();
  EXPECT_EQ(QoDDrawLiveSurfaces(), 1) << "only the cursor image's own surface is left";
  EXPECT_FALSE(Data().mCursor->IsBackgroundSaved());
  EXPECT_EQ(mHandler->DrawMouse(-1, -1).x, -1) << "the position is no longer known";
}

namespace {

TEST_F(TCursorTest, PresentingAWindowedFrameWaitsForTheVerticalBlankWhileTheSwitchIsOn) {
  // Returns the difference between two counts, so waits from the set-up or from earlier frames do
  // not matter.
  auto presentedWaits = [this] {
    const int before = QoDDrawCalls(TQoDDrawCall::kWaitForVerticalBlank);
    EXPECT_TRUE(mHandler->BeginDraw(false));
    mHandler->EndDraw(true);
    return QoDDrawCalls(TQoDDrawCall::kWaitForVerticalBlank) - before;
  };
  EXPECT_EQ(presentedWaits(), 0) << "off by default";
  mHandler->SetVSync(true);
  EXPECT_EQ(presentedWaits(), 1);
  mHandler->SetVSync(false);
  EXPECT_EQ(presentedWaits(), 0);

  // The setting is read while the display is set up, so changing it takes effect only through the
  // SetDisplay call that follows.
  gSettings["vsync"] = "1";
  mHandler->SetDisplay(320, 240, false, true, true, false);
  ASSERT_TRUE(mHandler->IsReady());
  EXPECT_EQ(presentedWaits(), 1) << "the display set-up reads the setting";
  mHandler->SetVSync(false);
  EXPECT_EQ(presentedWaits(), 0) << "the switch, not the setting, decides afterwards";
}

TEST_F(TCursorTest, ResettingTheContextsMouseForgetsTheCursorsPosition) {
  ASSERT_TRUE(mHandler->SetMouseImage(0, Image(0xFFFF0000u, 0xFFFF0000u), 0, 0, false));
  MouseAt(10, 10);
  mHandler->DrawMouse(10, 10);
  BackgroundDraw();
  ASSERT_EQ(Data().mCursor->GetDrawnPosition().x, 10);
  ASSERT_TRUE(Data().mCursor->IsBackgroundSaved());
  // The reset is made on the context, yet the cursor must follow: both coordinates go to -1 and
  // the saved background is dropped with them, so no later erase can paste it at a position that
  // no longer holds.
  Data().mContext->ResetMouse();
  EXPECT_EQ(Data().mCursor->GetDrawnPosition().x, -1);
  EXPECT_EQ(Data().mCursor->GetDrawnPosition().y, -1);
  EXPECT_FALSE(Data().mCursor->IsBackgroundSaved());
}

}  // namespace
