// TDXDisplayHandler::Restore: re-entry, the cooperative-level loop, the working count
// and the plain restore of surfaces and assets.
#include "dxdisplayhandler_fixture.h"
#include "win/display/dxtexturedata.h"

namespace {
// Each pair is a frame that worked, which is what Restore's working count goes by: the tests use 2
// frames for a display not yet proven and 3 for a proven one. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void DrawFrames(TDXDisplayHandler* handler, int count) {
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(handler->BeginDraw(false)) << "frame " << i;
    handler->EndDraw(false);
  }
}
}  // namespace

TEST_F(TDisplayHandlerTest, RestoreEnteredTwiceMarksBrokenAndSleeps) {
  TDXDisplayHandler* handler = Ready();
  // Setting the guard by hand plays a restore that is still running. The nested call may mark the
  // display and sleep, but must leave the guard to the outer one.
  Data().mInRestore = true;
  handler->Restore();
  EXPECT_TRUE(Data().mBroken);
  EXPECT_EQ(mPlatform.sleeps, std::vector<u32>{50});
  EXPECT_TRUE(Data().mInRestore) << "the running restore keeps its guard";
}

TEST_F(TDisplayHandlerTest, RestoreWhileMinimisedOnlySleeps) {
  TDXDisplayHandler* handler = Ready();
  handler->MarkBroken();
  mPlatform.minimised = true;
  // Taken after the set-up, so assets released by Ready do not count.
  int released = mPlatform.assetsReleased;
  handler->Restore();
  EXPECT_EQ(mPlatform.sleeps, std::vector<u32>{100});
  EXPECT_EQ(mPlatform.assetsReleased, released);
  EXPECT_FALSE(Data().mInRestore);
}

TEST_F(TDisplayHandlerTest, CooperativeLevelLoopOutcomes) {
  struct TCase {
    const char* name;
    HRESULT test;            // TestCooperativeLevel's answer
    HRESULT cooperative;     // SetCooperativeLevel's answer
    bool active;
    bool recreated;
    std::vector<u32> sleeps;
  };
  const TCase cases[] = {
      {"inactive: try later", DDERR_NOEXCLUSIVEMODE, DD_OK, false, false, {}},
      {"another program owns the display", DDERR_EXCLUSIVEMODEALREADYSET, DD_OK, true, false, {100}},
      {"wrong mode re-creates", DDERR_WRONGMODE, DD_OK, true, true, {}},
      {"exclusive mode regained re-creates", DDERR_NOEXCLUSIVEMODE, DD_OK, true, true, {100}},
      {"five passes at most", DDERR_NOEXCLUSIVEMODE, DDERR_NOEXCLUSIVEMODE, true, false, {100, 100, 100, 100, 100}},
  };
  for (const TCase& c : cases) {
    // The first row leaves the platform inactive, and SetDisplay gives up early on an inactive
    // platform. Both fields are therefore put back before Ready.
    mPlatform.sleeps.clear();
    mPlatform.active = true;
    TDXDisplayHandler* handler = Ready(640, 480, true);
    handler->MarkBroken();
    // The failures are injected after Ready, so they hit the restore and not the set-up. The -1
    // keeps SetCooperativeLevel failing through all five passes.
    QoDDrawFail(TQoDDrawCall::kTestCooperativeLevel, c.test);
    if (c.cooperative != DD_OK) QoDDrawFail(TQoDDrawCall::kSetCooperativeLevel, c.cooperative, -1);
    mPlatform.active = c.active;
    int creations = QoDDrawCalls(TQoDDrawCall::kCreate);
    handler->Restore();
    EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kCreate) > creations, c.recreated) << c.name;
    EXPECT_EQ(handler->IsReady(), c.recreated) << c.name;
    EXPECT_EQ(mPlatform.sleeps, c.sleeps) << c.name;
    // Removes the injected failures, which would otherwise reach the next row's set-up.
    QoDDrawReset();
  }
}

TEST_F(TDisplayHandlerTest, LostSurfacesRightAfterCreationLeadToReCreation) {
  TLogCapture log;
  TDXDisplayHandler* handler = Ready(640, 480);
  // Two frames are too few to trust the surfaces, so Restore builds the display anew and never
  // tries RestoreAllSurfaces.
  DrawFrames(handler, 2);
  handler->MarkBroken();
  int creations = QoDDrawCalls(TQoDDrawCall::kCreate);
  handler->Restore();
  EXPECT_TRUE(log.Has("TPlatformData::Restore: Working count too small (2). Calling SetDisplay()"));
  EXPECT_GT(QoDDrawCalls(TQoDDrawCall::kCreate), creations);
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kRestoreAllSurfaces), 0);
  EXPECT_TRUE(handler->IsReady());
}

TEST_F(TDisplayHandlerTest, ProvenDisplayRestoresSurfacesAssetsAndTasks) {
  TDXDisplayHandler* handler = Ready(640, 480);
  // The third frame takes the working count past the limit, and Restore keeps the DirectDraw
  // object and only restores its surfaces.
  DrawFrames(handler, 3);
  QoDDrawLoseAllSurfaces();
  handler->MarkBroken();
  // Set-up may have run tasks of its own; cleared here, the list must hold exactly the one run
  // with mode 0 from the restore.
  mPlatform.tasksRun.clear();
  int restored = mPlatform.assetsRestored, dirty = mPlatform.dirty;
  int creations = QoDDrawCalls(TQoDDrawCall::kCreate);
  handler->Restore();
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kRestoreAllSurfaces), 1);
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kCreate), creations);
  EXPECT_TRUE(handler->IsReady());
  EXPECT_EQ(GetSetting("dxbroken", ""), TStr("0"));
  EXPECT_EQ(mPlatform.assetsRestored, restored + 1);
  EXPECT_EQ(mPlatform.tasksRun, std::vector<i32>{0});
  EXPECT_GT(mPlatform.dirty, dirty);
  // The count starts again at zero, so the display has to prove itself anew after each such
  // restore.
  EXPECT_EQ(Data().mWorkingCount, 0u);
}

TEST_F(TDisplayHandlerTest, RestoreAllSurfacesInTheWrongModeReCreates) {
  TLogCapture log;
  TDXDisplayHandler* handler = Ready(640, 480);
  // Three frames are needed to get past the working count check; with fewer, RestoreAllSurfaces
  // and its injected failure would not be reached.
  DrawFrames(handler, 3);
  handler->MarkBroken();
  QoDDrawFail(TQoDDrawCall::kRestoreAllSurfaces, DDERR_WRONGMODE);
  int creations = QoDDrawCalls(TQoDDrawCall::kCreate);
  handler->Restore();
  EXPECT_TRUE(log.Has("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay."));
  EXPECT_GT(QoDDrawCalls(TQoDDrawCall::kCreate), creations);
  EXPECT_TRUE(handler->IsReady());
}

TEST_F(TDisplayHandlerTest, LostSurfaceAtTheStartOfAFrameRestoresTheDisplay) {
  TLogCapture log;
  TDXDisplayHandler* handler = Ready(640, 480);
  DrawFrames(handler, 3);
  // The loss shows up inside BeginDraw, which restores and begins again within the same call. The
  // caller sees only true and owes the usual EndDraw.
  QoD3DFail(TQoD3DCall::kBeginScene, DDERR_SURFACELOST);
  EXPECT_TRUE(handler->BeginDraw(false)) << "restored and begun again";
  handler->EndDraw(false);
  EXPECT_TRUE(log.Has("TRenderer::BeginDraw: DDERR_SURFACELOST on BeginScene"));
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kRestoreAllSurfaces), 1);
}

TEST_F(TDisplayHandlerTest, TextureCopiesMarkTheDisplayBrokenAtMostOncePer250Ms) {
  TDXDisplayHandler* handler = Ready();
  TDxTextureData texture;
  ASSERT_TRUE(texture.CreateSurface(4, 4, false));
  IDirectDrawSurface7* screen = Data().mScreenRenderTarget;
  Data().mScreenRenderTarget = nullptr;  // a copy to the screen finds nothing to copy to
  handler->MarkBroken();
  // Only the flag is cleared; the time of the mark stays, and the interval runs from it.
  Data().mBroken = false;
  mPlatform.time += 250;
  texture.CopyTo(0, 0, nullptr, nullptr);
  EXPECT_FALSE(Data().mBroken) << "250 ms after the last mark";
  // At exactly 250 ms the copy left no mark, so the limit is strict. The refused attempt did not
  // restart the interval either, or 1 ms more would not be enough.
  mPlatform.time += 1;
  texture.CopyTo(0, 0, nullptr, nullptr);
  EXPECT_TRUE(Data().mBroken) << "251 ms after the last mark";
  // The handler gets its render target back before it is destroyed.
  Data().mScreenRenderTarget = screen;
}
