// Input in the window stand-in: injected mouse and key messages with their parameters,
// key state as of the message taken, capture, hover and leave tracking.
#include "winfixture.h"

namespace {

// Injects mouse and key input into one window and reads the resulting messages back from the
// queue. SetUp places a frameless 200 x 100 popup at (10, 20), so client point (x, y) is screen
// point (10 + x, 20 + y), and the tests count on that offset. Next takes one message without
// dispatching it. Drain also dispatches, and what the procedure saw is then fetched with Take.
class TInputTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    mWindow = Make(WS_POPUP | WS_VISIBLE);  // no frame: client = window
    ASSERT_NE(mWindow, nullptr);
    // Dispatching records the waiting messages, so Take must follow Drain or the creation's
    // leftovers would show up in a test.
    Drain();
    Take();
  }
  // An empty queue fails the check here without ending the test: an ASSERT cannot be used in a
  // function that returns a value.
  MSG Next() {
    MSG msg{};
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    return msg;
  }
  HWND mWindow = nullptr;
};

// Everything is queued before the first message is read, so flags and positions must be those of
// each input, not of the time it is read.
TEST_F(TInputTest, MouseMessagesCarryClientPositionAndButtonFlags) {
  QoInjectKey(mWindow, VK_SHIFT, true);
  QoInjectMouseButton(mWindow, TQoMouseButton::kLeft, true, 5, 6);
  QoInjectMouseMove(mWindow, -3, 7);
  QoInjectMouseButton(mWindow, TQoMouseButton::kX2, true, 5, 6);
  QoInjectWheel(mWindow, -WHEEL_DELTA, 5, 6);
  QoInjectMouseButton(mWindow, TQoMouseButton::kLeft, false, 5, 6);
  Next();  // Shift
  MSG m = Next();
  EXPECT_EQ(m.message, WM_LBUTTONDOWN);
  EXPECT_EQ(m.wParam, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 5);
  m = Next();
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  // -3 travels as 0xFFFD in the low word; the macro extends its sign, where LOWORD would give
  // 65533.
  EXPECT_EQ(GET_X_LPARAM(m.lParam), -3) << "signed coordinates";
  m = Next();
  EXPECT_EQ(m.message, WM_XBUTTONDOWN);
  EXPECT_EQ(GET_XBUTTON_WPARAM(m.wParam), XBUTTON2);
  m = Next();
  EXPECT_EQ(m.message, WM_MOUSEWHEEL);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), -WHEEL_DELTA);
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 10 + 5) << "screen coordinates";
  m = Next();
  EXPECT_EQ(m.message, WM_LBUTTONUP);
  EXPECT_EQ(m.wParam & MK_LBUTTON, 0u);
  POINT p;
  // The last injection was at client (5, 6): 10 + 5 = 15 and 20 + 6 = 26.
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);
}

TEST_F(TInputTest, KeyDataCarriesExtendedAltRepeatAndTransitionBits) {
  struct TCase {
    int key;
    bool down;
    bool extended;
    UINT message;
    DWORD flags;  // the high word's KF_ bits
  };
  // The rows are one continuous sequence, so their order matters: KF_REPEAT means the key was
  // already down, which is why releases carry it too. Alt's own release has lost KF_ALTDOWN but is
  // still a system key, and F10 is one without Alt.
  const TCase cases[] = {
      {VK_INSERT, true, true, WM_KEYDOWN, KF_EXTENDED},
      {VK_INSERT, true, true, WM_KEYDOWN, KF_EXTENDED | KF_REPEAT},  // held: a repeat
      {VK_INSERT, false, true, WM_KEYUP, KF_EXTENDED | KF_REPEAT | KF_UP},
      {VK_MENU, true, false, WM_SYSKEYDOWN, KF_ALTDOWN},
      {VK_RETURN, true, false, WM_SYSKEYDOWN, KF_ALTDOWN},
      {VK_RETURN, false, false, WM_SYSKEYUP, KF_ALTDOWN | KF_REPEAT | KF_UP},
      {VK_MENU, false, false, WM_SYSKEYUP, KF_REPEAT | KF_UP},
      {VK_F10, true, false, WM_SYSKEYDOWN, 0},
  };
  for (const TCase& c : cases) QoInjectKey(mWindow, c.key, c.down, c.extended);
  for (const TCase& c : cases) {
    MSG m = Next();
    EXPECT_EQ(m.message, c.message) << "key " << c.key << (c.down ? " down" : " up");
    EXPECT_EQ(m.wParam, WPARAM(c.key));
    // The whole high word is compared, so the scan code bits in its low byte must be 0.
    EXPECT_EQ(HIWORD(m.lParam), c.flags) << "key " << c.key << (c.down ? " down" : " up");
    EXPECT_EQ(LOWORD(m.lParam), 1u) << "repeat count";
  }
}

TEST_F(TInputTest, KeyStateFollowsTheMessagesTakenAsyncStateTheInjection) {
  QoInjectKey(mWindow, VK_LSHIFT, true);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0) << "a side key moves the plain one";
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0) << "not taken yet";
  Next();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
  QoInjectKey(mWindow, VK_LSHIFT, false);
  Next();
  // The low bit is the toggle state, which a press can flip, so the test looks at the high bit
  // alone.
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(TInputTest, CaptureChangesAreSentToTheLoser) {
  HWND other = Make(WS_POPUP | WS_VISIBLE);
  Drain();
  Take();
  EXPECT_EQ(SetCapture(mWindow), nullptr);
  // The message is sent straight to the procedure, so Take finds it without a Drain.
  EXPECT_TRUE(Take(WM_CAPTURECHANGED).empty()) << "nobody lost it";
  EXPECT_EQ(SetCapture(other), mWindow);
  auto changed = Take(WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].window, mWindow);
  EXPECT_EQ(changed[0].lParam, reinterpret_cast<LPARAM>(other));
  // Mouse input goes to the holder, in its client coordinates.
  QoInjectMouseMove(mWindow, 1, 1);
  MSG m = Next();
  EXPECT_EQ(m.hwnd, other);
  EXPECT_TRUE(ReleaseCapture());
  changed = Take(WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].lParam, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(other);
}

TEST_F(TInputTest, HoverComesOnceAfterTheMouseRestsAndLeaveWhenItGoes) {
  QoTimeSetManual(true, 100);
  // The mouse must be inside before tracking starts, or the leave would be answered at once.
  QoInjectMouseMove(mWindow, 50, 50);
  Drain();
  TRACKMOUSEEVENT track{sizeof track, TME_HOVER | TME_LEAVE, mWindow, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&track));
  TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&query));
  EXPECT_EQ(query.dwFlags, TME_HOVER | TME_LEAVE);
  EXPECT_EQ(query.dwHoverTime, 400u);

  QoTimeAdvance(300);
  QoInjectMouseMove(mWindow, 51, 50);  // within the hover rectangle: the clock keeps running
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_MOUSEMOVE});
  // Tracking began at 100 and 300 + 100 makes the default 400 ms. Had the move restarted the
  // clock, nothing would be due until 800.
  QoTimeAdvance(100);
  MSG m = Next();
  EXPECT_EQ(m.message, WM_MOUSEHOVER);
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 51);
  QoTimeAdvance(1000);
  EXPECT_TRUE(Drain().empty()) << "hover tracking ended with its message";

  QoInjectMouseLeave(mWindow);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_MOUSELEAVE});
  QoInjectMouseMove(mWindow, 5, 5);
  QoInjectMouseLeave(mWindow);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_MOUSEMOVE}) << "leave tracking ended too";
}

TEST_F(TInputTest, LeaveTrackingOutsideTheWindowAnswersAtOnceAndCancelStopsHover) {
  // The window covers (10, 20) to (210, 120), so this point is outside it.
  QoDesktopSetMouse(1000, 1000);
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, mWindow, 0};
  ASSERT_TRUE(TrackMouseEvent(&track));
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_MOUSELEAVE});

  QoTimeSetManual(true, 0);
  QoInjectMouseMove(mWindow, 5, 5);
  Drain();
  track = TRACKMOUSEEVENT{sizeof track, TME_HOVER, mWindow, 10};
  ASSERT_TRUE(TrackMouseEvent(&track));
  track.dwFlags = TME_HOVER | TME_CANCEL;
  ASSERT_TRUE(TrackMouseEvent(&track));
  // Well past the 10 ms hover time, so a hover still being tracked would show.
  QoTimeAdvance(100);
  EXPECT_TRUE(Drain().empty());
}

}  // namespace
