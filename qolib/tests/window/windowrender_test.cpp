// Drawing: the three render passes of the window tree, the modal stack, the screen's
// clearing, the hover highlight and the frame throttle, against a recording host.
#include "core/graphics/texture.h"
#include "windowfixture.h"

namespace {

// The recording host writes a line for what it is asked to do, and the tests compare those lines.
// Both helpers empty the log when they read it, so a second call returns only what was recorded
// since.
class WindowRenderTest : public TWindowTest {
 protected:
  std::vector<std::string> Draws() { return Filter(TakeLog(), "draw "); }
  // Draws one frame now (the clock moves past the throttle).
  std::vector<std::string> Frame() {
    // 1000 ms is longer than both the 12 ms and the 200 ms wait between frames. The manager must
    // also be marked dirty, since it draws nothing when nothing has changed.
    gFakeNow += 1000;
    mManager->SetDirty();
    mManager->Render();
    return TakeLog();
  }
};

typedef std::vector<std::string> TLines;

TEST_F(WindowRenderTest, PassZeroDrawsParentsFirstAndChildrenBackToFront) {
  TProbeWindow root("root");
  root.SetSize(400, 300);
  TProbeWindow* back = AddProbe(&root, "back", TRect(0, 0, 100, 100));
  AddProbe(&root, "front", TRect(50, 50, 150, 150));
  AddProbe(back, "inner", TRect(10, 10, 20, 20));
  TProbeWindow* hidden = AddProbe(&root, "hidden", TRect(0, 0, 10, 10));
  // Clearing all flags also clears the visible one, which takes the window out of drawing.
  hidden->SetFlags(0);
  TProbeModal* modal = new TProbeModal("modal");
  root.AddChild(modal, false);
  modal->SetSize(10, 10);
  TakeLog();
  EXPECT_TRUE(root.Render(0));
  EXPECT_EQ(Draws(), (TLines{"draw root", "draw back", "draw inner", "draw front"}))
      << "hidden and modal children are left out";
  // The one clip left is the one that was there before the call. A missing pop would leave more,
  // an extra one none.
  EXPECT_EQ(mHost.mClips.size(), 1u) << "clip rectangles balanced";
  EXPECT_TRUE(mHost.mViewports.empty()) << "viewports balanced";
}

TEST_F(WindowRenderTest, ClipIsTheScreenRectangleInsideTheCurrentClip) {
  TProbeWindow root("root");
  root.SetPosition(100, 100);
  root.SetSize(300, 300);
  // In screen coordinates the child is 350,80 to 450,180. The root's top edge at 100 and the host
  // clip's right edge at 380 cut it down to 350,100,380,180.
  TProbeWindow* child = AddProbe(&root, "child", TRect(250, -20, 350, 80));
  child->mRecordClip = true;
  TProbeWindow* outside = AddProbe(&root, "outside", TRect(400, 0, 450, 50));
  mHost.mClips.push_back(TRect(0, 0, 380, 600));
  TakeLog();
  root.Render(0);
  EXPECT_EQ(Draws(), (TLines{"draw root", "draw child clip 350,100,380,180"}));
  // The window starts at 500 on the screen, beyond the clip's right edge at 380. Render() still
  // returns true, so the result does not tell whether anything was painted.
  EXPECT_TRUE(outside->Render(0)) << "an empty clip draws nothing but counts as drawn";
  EXPECT_TRUE(Draws().empty());
  mHost.mClips.clear();
  EXPECT_TRUE(root.Render(0));
  EXPECT_TRUE(Draws().empty()) << "an empty clip stack clips everything";
}

TEST_F(WindowRenderTest, PassOneDrawsFlaggedWindowsUnderAWindowDrawnInPassOne) {
  TProbeWindow root("root");
  root.SetSize(400, 300);
  root.AddFlags(kWindowPass1);
  TProbeWindow* holder = AddProbe(&root, "holder", TRect(0, 0, 200, 200));
  holder->AddFlags(kWindowPass1);
  TProbeWindow* flagged = AddProbe(holder, "flagged", TRect(0, 0, 50, 50));
  flagged->AddFlags(kWindowPass1);
  AddProbe(holder, "plain", TRect(0, 0, 50, 50));
  TProbeWindow* other = AddProbe(&root, "other", TRect(200, 0, 300, 100));
  TakeLog();
  EXPECT_FALSE(root.Render(1)) << "a root is never drawn in pass 1";
  EXPECT_FALSE(holder->Render(1)) << "its parent was not drawn in pass 1";
  // The mark is set by hand to act as a parent already drawn in pass 1. With it the same call on
  // holder succeeds, and "plain" is passed over because it lacks the pass 1 flag.
  root.AddFlags(kWindowDrawnPass1);
  EXPECT_TRUE(holder->Render(1));
  EXPECT_EQ(Draws(), (TLines{"draw holder", "draw flagged"}));
  EXPECT_TRUE(holder->GetFlags() & kWindowDrawnPass1);
  // Taking the mark off lets pass 2 draw the root again. Holder keeps its own mark and is skipped
  // with its whole subtree, so "plain" is not drawn in pass 2 either.
  root.SetFlags(root.GetFlags() & ~kWindowDrawnPass1);
  EXPECT_TRUE(root.Render(2));
  EXPECT_EQ(Draws(), (TLines{"draw root", "draw other"})) << "pass 2 leaves what pass 1 drew";
  (void)other;
}

// The modal stack: screen, a, b, c (top). Each entry says which windows a pass draws.
TEST_F(WindowRenderTest, DrawModalsTable) {
  struct TCase {
    const char* name;
    i32 pass;
    bool topOnly;
    const char* opaque;  // modal window with an opaque screen-sized child, or none
    TLines want;
  };
  const TCase cases[] = {
      {"all, bottom up", 0, false, nullptr, {"draw screen", "draw a", "draw b", "draw c"}},
      {"pass 1 skips the top", 1, false, nullptr, {}},
      {"pass 2 only the top", 2, false, nullptr, {"draw c"}},
      {"top only", 0, true, nullptr, {"draw c"}},
      {"from the opaque window up", 0, false, "b", {"draw b", "draw c"}},
      {"opaque top", 0, false, "c", {"draw c"}},
  };
  for (const TCase& c : cases) {
    // Each row gets a new manager with its own modal stack. The fixture's manager is set aside and
    // put back at the end of the row.
    TWindowManager* saved = mManager;
    mManager = new TWindowManager;
    mManager->SetScript(mScript);
    TProbe<TScreen>* screen = new TProbe<TScreen>("screen");
    mManager->SetScreen(screen);
    for (const char* name : {"a", "b", "c"}) {
      TProbeModal* m = new TProbeModal(name);
      mManager->PushModal(m);
      // The size is set after the push, because a modal window pushed without one takes the size
      // of the window below. Only the opaque one gets the full 800 x 600; the others are 300 wide
      // and cannot hide what lies under them.
      m->SetSize(c.opaque && std::string(name) == c.opaque ? 800 : 300, 600);
      if (c.opaque && std::string(name) == c.opaque) {
        TProbeWindow* backdrop = new TProbeWindow("backdrop");
        m->AddChild(backdrop, false);
        backdrop->SetSize(800, 600);
        // This flag, together with a rectangle as large as the screen, lets the manager start
        // drawing at this modal window and leave out those below.
        backdrop->SetFlags(backdrop->GetFlags() | kWindowFillsScreen);
      }
    }
    mManager->SetTopModalOnly(c.topOnly);
    mHost.mClips.assign(1, TRect(0, 0, 800, 600));
    TakeLog();
    mManager->DrawModals(c.pass);
    TLines draws;
    // The backdrop's own line is dropped so that the rows need to name modal windows only.
    for (const std::string& d : Draws())
      if (d != "draw backdrop") draws.push_back(d);
    EXPECT_EQ(draws, c.want) << c.name;
    delete mManager;
    mManager = saved;
  }
}

TEST_F(WindowRenderTest, ScreenClearsTheFrameOnlyWhenOnTopUnlessTheFillIsOn) {
  TScreen* screen = InstallScreen();
  EXPECT_EQ(std::string(screen->GetName().CStr()), "_screen_");
  EXPECT_EQ(Str(screen->GetRect()), "0,0,800,600") << "sized to the viewport";
  // With the fill off and nothing above it, the screen clears to transparent black. The colour is
  // logged as red, green, blue, alpha.
  EXPECT_EQ(Filter(Frame(), "rect"), TLines{"rect 0,0,800,600 00000000"});
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  const TLines covered = Frame();
  EXPECT_TRUE(Filter(covered, "rect").empty());
  EXPECT_EQ(Filter(covered, "draw"), TLines{"draw dialog"});
  EXPECT_EQ(Str(dialog->GetRect()), "0,0,800,600") << "pushed without a size: the size of the window below";
  screen->SetFill(true, TColor(0, 0.5f, 0.5f, 1));
  // The fill paints even under the dialog. 0.5 of 255 is 127.5 and is cut to 7f, which gives
  // 007f7fff.
  EXPECT_EQ(Filter(Frame(), "rect"), TLines{"rect 0,0,800,600 007f7fff"});
  // The no-clear setting wins over the fill, which is still on here.
  screen->SetNoClear(true);
  EXPECT_TRUE(Filter(Frame(), "rect").empty());
}

TEST_F(WindowRenderTest, ScreenIsATScreenAModalWindowAndAWindowOnly) {
  TScreen screen;
  EXPECT_TRUE(screen.IsA(TScreen::GetClassId()));
  EXPECT_TRUE(screen.IsA(TModalWindow::GetClassId()));
  EXPECT_TRUE(screen.IsA(TWindow::GetClassId()));
  EXPECT_FALSE(screen.IsA(TLayeredWindow::GetClassId()));
  EXPECT_STREQ(screen.GetClassName(), "TScreen");
  // The id works as an identity for IsA() although its creator returns null, so code that creates
  // windows by id has to expect a null result.
  EXPECT_EQ(CallWindowCreator(TScreen::GetClassId()), nullptr) << "no script creator";
  TWindow* made = CallWindowCreator(TWindow::GetClassId());
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassName(), "TWindow");
  delete made;
}

TEST_F(WindowRenderTest, FrameOrderWithOverlaysAndTheHoverHighlight) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeWindow* target = AddProbe(dialog, "target", TRect(100, 100, 200, 150));
  // The target must handle mouse moves to be found as the window under the pointer, and that is
  // the window the highlight outlines.
  target->mSetup.handles = {kEventMouseMove};
  TProbeWindow* overlay = new TProbeWindow("overlay");
  overlay->SetSize(50, 50);
  mManager->AddOverlay(overlay);
  mManager->SetHighlightHover(true);
  Send(kEventMouseMove, 120, 120);
  EXPECT_EQ(mManager->GetWindowUnderPointer(), target);
  TakeLog();
  const TLines frame = Frame();
  // The whole log is compared, so the order matters: the modal stack, then overlays, then the
  // highlight on top. The outline is four strips 2 pixels thick along the target's edges, for
  // example 100 to 102 at the top and 148 to 150 at the bottom.
  const TLines want = {"tasks 1",
                       "begin",
                       "draw dialog",
                       "draw target",
                       "draw overlay",
                       "rect 100,100,200,102 ffff00ff",
                       "rect 100,148,200,150 ffff00ff",
                       "rect 100,100,102,150 ffff00ff",
                       "rect 198,100,200,150 ffff00ff",
                       "end present"};
  EXPECT_EQ(frame, want);
}

TEST_F(WindowRenderTest, BackgroundTextureTakesTheLowerWindowsAndTheTopIsDrawnOverIt) {
  TProbe<TScreen>* screen = new TProbe<TScreen>("screen");
  mManager->SetScreen(screen);
  mManager->PushModal(new TProbeModal("lower"));
  mManager->PushModal(new TProbeModal("top"));
  mManager->SetBackground(std::make_shared<TTexture>());
  TakeLog();
  const TLines frame = Frame();
  // Nothing stands between "target" and "target end" because no window here has the pass 1 flag.
  // In the main part the screen copies the texture and then the top window is drawn; "lower" does
  // not appear at all.
  const TLines want = {"tasks 1",     "target", "target end",      "begin", "draw screen",
                       "copy background", "draw top", "end present"};
  EXPECT_EQ(frame, want) << "pass 1 into the texture draws only pass-1 windows; the screen copies it";
  Send(kEventDisplayChanged);
  EXPECT_EQ(mManager->GetBackground(), nullptr) << "the texture belonged to the old display";
}

TEST_F(WindowRenderTest, EveryFrameStartsWithNoWindowDrawnInPassOne) {
  TScreen* screen = InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeWindow* deep = AddProbe(AddProbe(dialog, "panel", TRect(0, 0, 10, 10)), "deep", TRect(0, 0, 5, 5));
  // "panel" is left unmarked on purpose in the list, so the reset has to go down through an
  // unmarked window to reach "deep". A mark that survived would make pass 2 skip that window.
  for (TWindow* w : std::initializer_list<TWindow*>{screen, dialog, deep}) w->AddFlags(kWindowDrawnPass1);
  Frame();
  for (TWindow* w : std::initializer_list<TWindow*>{screen, dialog, deep})
    EXPECT_FALSE(w->GetFlags() & kWindowDrawnPass1) << w->GetName().CStr();
}

TEST_F(WindowRenderTest, FrameThrottleTable) {
  InstallScreen();
  struct TStep {
    u32 advance;
    bool foreground, hostWindow, dirty, suspended, usable;
    bool drawn;
  };
  // Each row moves the clock, sets the platform's state and asks for a frame.
  const TStep steps[] = {
      {1000, true, false, true, false, true, true},
      {11, true, false, true, false, true, false},   // 11 ms: too soon
      {1, true, false, true, false, true, true},     // 12 ms
      {50, true, false, false, false, true, false},  // nothing changed
      {50, true, false, true, true, true, false},    // a movie covers the display
      {50, true, false, true, false, false, false},  // display not usable
      {12, false, false, true, false, true, false},  // background: 200 ms
      {199, false, false, true, false, true, true},
      {12, false, true, true, false, true, true},    // inside a host window: 12 ms
  };
  i32 row = 0;
  for (const TStep& s : steps) {
    gFakeNow += s.advance;
    mHost.mForeground = s.foreground;
    mHost.mHostWindow = s.hostWindow;
    mHost.mUsable = s.usable;
    mManager->SetSuspended(s.suspended);
    // The flag is only ever set here, never cleared. In the row where nothing changed, the manager
    // is clean because the row before it drew.
    if (s.dirty) mManager->SetDirty();
    TakeLog();
    mManager->Render();
    // The host logs "begin" when a frame is started, so its absence means that Render() gave up
    // before drawing.
    const bool drawn = !Filter(TakeLog(), "begin").empty();
    EXPECT_EQ(drawn, s.drawn) << "row " << row;
    if (s.dirty) {
      EXPECT_EQ(mManager->IsDirty(), !s.drawn) << "row " << row << ": a skipped frame stays due";
    }
    ++row;
  }
}

TEST_F(WindowRenderTest, OnlyIdleAndRedrawEventsDraw) {
  InstallScreen();
  const u32 types[] = {kEventIdle, kEventRedraw, kEventNone, kEventActivate, kEventMouseMove, kEventKeyDown,
                       kEventCloseRequest};
  for (u32 type : types) {
    // With the wait over and the manager dirty, a frame is due each time round, so the event type
    // alone decides whether it is drawn.
    gFakeNow += 1000;
    mManager->SetDirty();
    TakeLog();
    Send(type, 1, 1);
    const bool drawn = !Filter(TakeLog(), "begin").empty();
    EXPECT_EQ(drawn, type == kEventIdle || type == kEventRedraw) << "type " << type;
  }
}

}  // namespace
