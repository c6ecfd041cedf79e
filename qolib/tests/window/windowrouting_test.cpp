// Input routing: bubbling to siblings behind and parents, key focus on press, modal
// boundaries, the one "mouse:up" of an unhandled release, mouse tracking, key routing and
// the swallowed character after a hot key.
#include "win/shell/settings.h"
#include "windowfixture.h"

namespace {

typedef std::vector<std::string> TLines;

// Screen, then a dialog at (100, 100) sized 400 x 300 holding a panel with a button;
// a second window "behind" overlaps the panel from below in z order.
class WindowRoutingTest : public TWindowTest {
 protected:
  // Child positions are relative to the parent, so the button's screen corner is 100+50+10 = 160
  // on both axes. A press at (165, 166) is thus (5, 6) in the button, (15, 16) in the panel and
  // (65, 66) in the dialog. "behind" must be added before "panel", because the later child lies on
  // top. The closing TakeLog drops what the setup recorded, so a test can compare the complete
  // log.
  void SetUp() override {
    TWindowTest::SetUp();
    InstallScreen();
    mDialog = new TProbeModal("dialog");
    mManager->PushModal(mDialog);
    mDialog->SetPosition(100, 100);
    mDialog->SetSize(400, 300);
    mBehind = AddProbe(mDialog, "behind", TRect(0, 0, 200, 200));
    mPanel = AddProbe(mDialog, "panel", TRect(50, 50, 250, 250));
    mButton = AddProbe(mPanel, "button", TRect(10, 10, 60, 40));
    TakeLog();
  }
  // Messages posted by the routing, as "type name".
  TLines Posted() {
    // Taking the log empties it, so a test that also wants other entries must take the log itself
    // and filter the copy. The 15 is the length of "dialog.message ", which leaves the type number
    // and the name, as in "4 mouse:up".
    TLines out;
    for (const std::string& e : Filter(TakeLog(), "dialog.message ")) out.push_back(e.substr(15));
    return out;
  }

  // Plain pointers into the tree built in SetUp. The fixture never deletes them, and they go stale
  // once the dialog is popped and destroyed.
  TProbeModal* mDialog = nullptr;
  TProbeWindow* mBehind = nullptr;
  TProbeWindow* mPanel = nullptr;
  TProbeWindow* mButton = nullptr;
};

TEST_F(WindowRoutingTest, UnhandledClickBubblesToSiblingsBehindThenParentsAndStopsAtTheDialog) {
  // The button sits at (160, 160) on the screen; "behind" lies under the panel's point.
  Send(kEventMouseDown, 165, 166);
  // The whole log is compared, so the order matters as well as the receivers. "behind" and the
  // dialog both see (65, 66) because "behind" starts at the dialog's own corner.
  EXPECT_EQ(Filter(TakeLog(), ""), (TLines{"button.down 5,6", "dialog.focus from dialog", "panel.down 15,16",
                                          "behind.down 65,66", "dialog.down 65,66"}))
      << "focus goes to the focusable dialog at the first window; the press then bubbles";
  EXPECT_TRUE(Posted().empty());
}

TEST_F(WindowRoutingTest, ClickHandledByTheChildStopsThere) {
  // The probe now reports the press as handled. Compared with the test above, the entries for
  // panel, behind and dialog must vanish while the focus entry stays.
  mButton->mSetup.handles = {kEventMouseDown};
  Send(kEventMouseDown, 165, 166);
  EXPECT_EQ(Filter(TakeLog(), ""), (TLines{"button.down 5,6", "dialog.focus from dialog"}))
      << "the focusable dialog takes key focus even though the button handled the press";
  EXPECT_EQ(mManager->GetFocus(), mDialog);
}

TEST_F(WindowRoutingTest, PressGivesTheNearestFocusableAncestorKeyFocus) {
  // The panel lies between the button and the dialog, so with this flag it is met first on the way
  // up and the dialog keeps its focus no longer.
  mPanel->AddFlags(kWindowFocusable);
  Send(kEventMouseDown, 165, 166);
  EXPECT_EQ(mManager->GetFocus(), mPanel);
  EXPECT_EQ(Filter(TakeLog(), "panel.focus"), TLines{"panel.focus from dialog"}) << "focus is given once";
  Send(kEventKeyDown, 0, 0, 'A');
  // Just the first entry is checked, since a key the panel leaves unhandled may travel further and
  // add entries.
  EXPECT_EQ(Filter(TakeLog(), "")[0], "panel.key 65") << "keys go to the focus window";
}

TEST_F(WindowRoutingTest, ExactlyOneMouseUpForAnUnhandledRelease) {
  for (const char* overlayMouse : {"0", "1"}) {
    SetSetting("overlaymouse", overlayMouse);
    TakeLog();
    Send(kEventMouseUp, 165, 166);
    // The list is compared as a whole. The release passes several windows while it bubbles, and a
    // message posted at each of them would show up here as extra entries.
    EXPECT_EQ(Posted(), TLines{"4 mouse:up"}) << "overlaymouse " << overlayMouse;
    mButton->mSetup.handles = {kEventMouseUp};
    Send(kEventMouseUp, 165, 166);
    EXPECT_TRUE(Posted().empty()) << "a handled release posts nothing; overlaymouse " << overlayMouse;
    // The second pass of the loop starts with an unhandled release again, so the button must stop
    // handling it.
    mButton->mSetup.handles.clear();
  }
}

TEST_F(WindowRoutingTest, UnhandledKeyPressPostsARawMessageOnlyWithoutOverlayMouse) {
  Send(kEventKeyDown, 0, 0, 'Q');
  // The leading 4 is the message type, the value of kMessageNamed. Posted also empties the log, so
  // the check after the setting changes sees the second key press alone.
  EXPECT_EQ(Posted(), TLines{"4 raw:Q"});
  SetSetting("overlaymouse", "1");
  Send(kEventKeyDown, 0, 0, 'Q');
  EXPECT_TRUE(Posted().empty());
}

TEST_F(WindowRoutingTest, InputStopsAtTheTopModalWindow) {
  TProbeModal* top = new TProbeModal("top");
  mManager->PushModal(top);
  // The new window keeps its position at the dialog's corner, so (165, 166) becomes (65, 66) in
  // it. The size of 100 x 100 is needed for that point to lie inside.
  top->SetSize(100, 100);
  TakeLog();
  Send(kEventMouseDown, 165, 166);
  // The log is taken once into a copy because three checks read it and a second TakeLog would find
  // it empty.
  const TLines log = TakeLog();
  EXPECT_EQ(Filter(log, "top.down"), TLines{"top.down 65,66"}) << "the top window is a child of the dialog";
  EXPECT_TRUE(Filter(log, "button").empty()) << "windows below the top modal window get nothing";
  EXPECT_TRUE(Filter(log, "dialog.down").empty());
}

TEST_F(WindowRoutingTest, KeysWithoutAFocusWindowGoToTheTopModalWindow) {
  // The key has to find its receiver without a focus window. 'K' is character code 75, the number
  // in the expected entry.
  mManager->SetFocus(nullptr);
  Send(kEventKeyDown, 0, 0, 'K');
  EXPECT_EQ(Filter(TakeLog(), "dialog.key"), TLines{"dialog.key 75"});
}

TEST_F(WindowRoutingTest, TrackedWindowThatUntracksOnLeaveSwallowsOneClickOutside) {
  mManager->TrackMouse(mButton);
  // This point is outside the button, which spans 160 to 210 by 160 to 190, but inside the dialog,
  // which spans 100 to 500 by 100 to 400. Without tracking the dialog would get the press, so an
  // empty result can come from the tracking alone.
  Send(kEventMouseDown, 400, 350);
  EXPECT_EQ(Filter(TakeLog(), ""), TLines{"button.leave"}) << "the click goes nowhere";
  EXPECT_FALSE(mManager->IsTracked(mButton));
  Send(kEventMouseDown, 400, 350);
  EXPECT_EQ(Filter(TakeLog(), "dialog.down"), TLines{"dialog.down 300,250"}) << "the next click reaches the hit window";
}

TEST_F(WindowRoutingTest, TrackedWindowThatStaysTrackedGetsClicksOutsideIt) {
  // By default a probe stops being tracked when it gets a leave, as the test above relies on.
  // Turning that off keeps the button tracked through the outside click.
  mButton->mSetup.untrackOnLeave = false;
  mManager->TrackMouse(mButton);
  // Tracking the same window twice must not double its events: the checks below still expect one
  // leave and one press.
  mManager->TrackMouse(mButton);
  Send(kEventMouseDown, 400, 350);
  // The press is converted to the button's coordinates although it lies outside: 400-160 = 240 and
  // 350-160 = 190.
  EXPECT_EQ(Filter(TakeLog(), "button"), (TLines{"button.leave", "button.down 240,190"}));
  Send(kEventMouseMove, 170, 170);
  EXPECT_EQ(Filter(TakeLog(), "button"), TLines{"button.move 10,10"}) << "inside: no leave";
  Send(kEventMouseLeave);
  EXPECT_EQ(Filter(TakeLog(), "button"), TLines{"button.leave"});
}

TEST_F(WindowRoutingTest, PushingAModalWindowSendsLeaveToTrackedWindows) {
  mManager->TrackMouse(mButton);
  // The push itself must send the leave, as no mouse event follows it. The probe then untracks
  // itself in answer to that leave.
  mManager->PushModal(new TProbeModal("top"));
  EXPECT_EQ(Filter(TakeLog(), "button"), TLines{"button.leave"});
  EXPECT_FALSE(mManager->IsTracked(mButton));
}

TEST_F(WindowRoutingTest, MouseModeOneMovesAreOffsetsOrDropped) {
  mHost.mMouseMode = 1;
  Send(kEventMouseMove, 3, -2);
  EXPECT_TRUE(TakeLog().empty()) << "no tracked window: dropped";
  mManager->TrackMouse(mButton);
  Send(kEventMouseMove, 3, -2);
  // With the usual conversion the button's corner would be subtracted, giving -157,-162. Seeing
  // 3,-2 proves the values went through as they were sent.
  EXPECT_EQ(Filter(TakeLog(), "button"), TLines{"button.move 3,-2"}) << "the offset, unconverted";
}

TEST_F(WindowRoutingTest, WheelArrivesAsAButtonEventAtThePointer) {
  Send(kEventMouseButton, 165, 166, kMouseWheelAway);
  Send(kEventMouseButton, 165, 166, kMouseWheelToward);
  // The two wheel directions show up as button numbers 6 and 7, with the pointer position
  // converted as for a press.
  EXPECT_EQ(Filter(TakeLog(), "button."), (TLines{"button.button6 5,6", "button.button7 5,6"}));
}

TEST_F(WindowRoutingTest, CharacterAfterAHandledHotKeyIsSwallowedOnce) {
  TProbeButton* save = new TProbeButton("save");
  mDialog->AddChild(save, false);
  mDialog->RegisterHotKey("ctrl-s", "save");
  // With no focus window the key goes to the top modal window, and that is the dialog holding the
  // hot key.
  mManager->SetFocus(nullptr);
  Send(kEventKeyDown, 0, 0, 'S', kModCtrl);
  // Code 19 is the control character that Ctrl-S types, S being the 19th letter. It belongs to the
  // key press already used up by the hot key. The plain 's' after it, code 115, is separate input
  // and must get through.
  Send(kEventChar, 0, 0, 19);
  Send(kEventChar, 0, 0, 's');
  const TLines log = TakeLog();
  EXPECT_EQ(Filter(log, "save."), TLines{"save.press"});
  EXPECT_EQ(Filter(log, "dialog.char"), TLines{"dialog.char 115"}) << "only the second character arrives";
}

TEST_F(WindowRoutingTest, UnicodeCharacterFallsBackToTheByteCharacter) {
  Send(kEventUnicodeChar, 0, 0, 'x');
  // U+20AC takes three bytes in UTF-8, so it cannot be passed on as one byte. 'x' is the single
  // byte 120 and can.
  Send(kEventUnicodeChar, 0, 0, 0x20AC);
  EXPECT_EQ(Filter(TakeLog(), "dialog.char"), TLines{"dialog.char 120"}) << "a multi-byte character has no byte form";
}

TEST_F(WindowRoutingTest, EventsWithoutAModalWindowOrOfTypeNoneAreDropped) {
  // The waiting message serves as a probe: as long as the count stays 1, the events sent so far
  // have not run the message queue.
  mManager->PostMessage(new TMessage(kMessageNamed, "pending", nullptr));
  Send(kEventNone);
  Send(kEventActivate, 0, 0, 1);
  EXPECT_EQ(mManager->GetPendingMessageCount(), 1) << "types 2 and 18 process no messages";
  Send(kEventQuit);
  EXPECT_EQ(mManager->GetPendingMessageCount(), 0);
  const TLines log = TakeLog();
  EXPECT_EQ(Filter(log, "dialog.message"), TLines{"dialog.message 4 pending"});
  while (mManager->GetTopModal()) mManager->PopModal();
  // The modal stack is empty by now, so the press has no receiver and the test merely needs the
  // call to return.
  Send(kEventMouseDown, 1, 1);
  // This covers the whole test: neither the quit event nor emptying the modal stack made the host
  // count a quit.
  EXPECT_EQ(mHost.mQuits, 0);
}

TEST_F(WindowRoutingTest, OverlayWindowsGetMouseEventsFirstWithOverlayMouse) {
  TProbeWindow* overlay = new TProbeWindow("overlay");
  overlay->SetPosition(150, 150);
  overlay->SetSize(50, 50);
  // The overlay spans 150 to 200 on both axes and so covers the button's point. It has to handle
  // the press, or the press could go on to the windows below.
  overlay->mSetup.handles = {kEventMouseDown};
  mManager->AddOverlay(overlay);
  Send(kEventMouseDown, 165, 166);
  EXPECT_TRUE(Filter(TakeLog(), "overlay").empty()) << "overlaymouse off";
  SetSetting("overlaymouse", "1");
  Send(kEventMouseDown, 165, 166);
  const TLines log = TakeLog();
  EXPECT_EQ(Filter(log, "overlay"), TLines{"overlay.down 15,16"});
  EXPECT_TRUE(Filter(log, "button").empty());
  EXPECT_EQ(mManager->GetWindowUnderPointer(), overlay);
  EXPECT_TRUE(mManager->RemoveOverlay(overlay));
  // The second removal returns false because the overlay is no longer listed. Removing does not
  // delete the window, so the test still owns it and deletes it itself.
  EXPECT_FALSE(mManager->RemoveOverlay(overlay));
  delete overlay;
}

// Logs the window and the point it is given, and also its own destruction, which lets the test see
// when the manager lets go of it. Returning true reports the hover as handled.
class TRecordingHover : public TWindowHoverHandler {
 public:
  ~TRecordingHover() override { Record("hover handler deleted"); }
  bool OnHover(TWindow* window, const TPoint& p) override {
    Record(std::string("hover ") + window->GetName().CStr() + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return true;
  }
};

TEST_F(WindowRoutingTest, HoverGoesToTheManagersHoverHandler) {
  Send(kEventMouseHover, 165, 166);
  EXPECT_EQ(Posted(), TLines{}) << "without a handler the hover is not handled";
  mManager->SetHoverHandler(new TRecordingHover);
  Send(kEventMouseHover, 165, 166);
  EXPECT_EQ(Filter(TakeLog(), "hover"), TLines{"hover button 5,6"});
  // The manager owns its handler: replacing it, here with null, deletes the old one. The test must
  // not delete it or use it afterwards.
  mManager->SetHoverHandler(nullptr);
  EXPECT_EQ(Filter(TakeLog(), "hover"), TLines{"hover handler deleted"});
}

}  // namespace
