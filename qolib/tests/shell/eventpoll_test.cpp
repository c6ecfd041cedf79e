// The event poll over the headless window backend: messages in, input events out.
#include <algorithm>
#include <functional>

#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "pollfixture.h"
#include "win/shell/settings.h"

namespace {

using Events = std::vector<std::string>;
using TMouseButton = TQoMouseButton;

// One row of the table. The event type comes first in Ev, then a key or button code, the position
// and the modifier bits. Ev(2) stands for a message that was handled without anything to report,
// so it has to be listed too; the idle result that ends the polling is not listed.
struct TPollCase {
  const char* name;
  // Run before the window is made: settings, platform fields.
  std::function<void()> before;
  // Runs once the window exists, and queues or sends its messages before the first poll.
  std::function<void(HWND, TPlatformData*)> input;
  Events expected;
};

// The extended flag marks keys such as the arrows. It comes back as kModExtended on the key's
// press but not on its release.
void Key(HWND w, int vk, bool down, bool extended = false) { QoInjectKey(w, vk, down, extended); }
void Tap(HWND w, int vk, bool extended = false) {
  Key(w, vk, true, extended);
  Key(w, vk, false, extended);
}
void Click(HWND w, TMouseButton button, bool down, int x, int y) { QoInjectMouseButton(w, button, down, x, y); }
void Nothing() {}

const i32 kInsert = kKeyInsert;

// Every event type of the poll and every translation rule, one row each.
const std::vector<TPollCase>& Cases() {
  static const std::vector<TPollCase> cases = {
      {"nothing waiting is idle", Nothing, [](HWND, TPlatformData*) {}, {}},
      {"mouse move", Nothing, [](HWND w, TPlatformData*) { QoInjectMouseMove(w, 10, 20); }, {Ev(8, 0, 10, 20)}},
      {"left button down and up",
       Nothing,
       [](HWND w, TPlatformData*) {
         // The left button has event types of its own, 5 and 7; the other buttons and the wheel
         // share type 6 and differ in the code.
         Click(w, TMouseButton::kLeft, true, 30, 40);
         Click(w, TMouseButton::kLeft, false, 30, 40);
       },
       {Ev(5, 0, 30, 40), Ev(7, 0, 30, 40)}},
      {"shift and ctrl ride on button downs, not on ups",
       Nothing,
       [](HWND w, TPlatformData*) {
         // Shift is bit 1 and ctrl bit 2, so with both held the button downs carry 3. The right
         // button's release carries 0 although both keys are still down.
         Key(w, VK_SHIFT, true);
         Key(w, VK_CONTROL, true);
         Click(w, TMouseButton::kLeft, true, 1, 2);
         Click(w, TMouseButton::kRight, true, 1, 2);
         Click(w, TMouseButton::kRight, false, 1, 2);
       },
       {Ev(11, VK_SHIFT, 0, 0, kModShift), Ev(11, VK_CONTROL, 0, 0, kModShift | kModCtrl), Ev(5, 0, 1, 2, 3),
        Ev(6, kMouseRightDown, 1, 2, 3), Ev(6, kMouseRightUp, 1, 2, 0)}},
      {"right and middle buttons",
       Nothing,
       [](HWND w, TPlatformData*) {
         Click(w, TMouseButton::kRight, true, 7, 8);
         Click(w, TMouseButton::kRight, false, 7, 8);
         Click(w, TMouseButton::kMiddle, true, 7, 8);
         Click(w, TMouseButton::kMiddle, false, 7, 8);
       },
       {Ev(6, kMouseRightDown, 7, 8), Ev(6, kMouseRightUp, 7, 8), Ev(6, kMouseMiddleDown, 7, 8),
        Ev(6, kMouseMiddleUp, 7, 8)}},
      {"extra buttons carry no modifiers",
       Nothing,
       [](HWND w, TPlatformData*) {
         // Shift is held on purpose: without it, the missing modifiers would prove nothing.
         Key(w, VK_SHIFT, true);
         Click(w, TMouseButton::kX1, true, 3, 4);
         Click(w, TMouseButton::kX2, true, 3, 4);
       },
       {Ev(11, VK_SHIFT, 0, 0, 1), Ev(6, kMouseExtra1Down, 3, 4), Ev(6, kMouseExtra2Down, 3, 4)}},
      {"wheel away and toward the user",
       Nothing,
       [](HWND w, TPlatformData*) {
         QoInjectWheel(w, 1, 9, 9);
         QoInjectWheel(w, -1, 9, 9);
       },
       {Ev(6, kMouseWheelAway, 9, 9), Ev(6, kMouseWheelToward, 9, 9)}},
      {"the mouse leaving the window is reported at its last position",
       Nothing,
       [](HWND w, TPlatformData*) {
         // WM_MOUSELEAVE carries no position. The message itself gives Ev(2), and the leave event
         // follows with 12, 13 remembered from the move.
         QoInjectMouseMove(w, 12, 13);
         PostMessageA(w, WM_MOUSELEAVE, 0, 0);
       },
       {Ev(8, 0, 12, 13), Ev(2), Ev(9, 0, 12, 13)}},
      {"hover",
       Nothing,
       [](HWND w, TPlatformData*) {
         QoInjectMouseMove(w, 4, 5);
         PostMessageA(w, WM_MOUSEHOVER, 0, MAKELPARAM(4, 5));
       },
       {Ev(8, 0, 4, 5), Ev(10, 0, 4, 5)}},
      {"capture lost to another window, and taken by the window itself",
       Nothing,
       [](HWND w, TPlatformData*) {
         // The message names the window that gains the capture. Another window there counts as the
         // mouse leaving; the window's own handle is ignored.
         HWND other = QoCreateWindow(RECT{0, 0, 10, 10});
         PostMessageA(w, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(other));
         PostMessageA(w, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(w));
       },
       {Ev(9), Ev(2)}},
      {"a paint is reported by the poll and again by the window procedure",
       Nothing,
       [](HWND w, TPlatformData*) { InvalidateRect(w, nullptr, FALSE); },
       {Ev(15), Ev(15)}},
      {"quit", Nothing, [](HWND, TPlatformData*) { PostQuitMessage(0); }, {Ev(4)}},
      {"a letter key gives its key, its character and its release",
       Nothing,
       [](HWND w, TPlatformData*) { Tap(w, 'A'); },
       {Ev(11, 'A'), Ev(13, 'a'), Ev(12, 'A')}},
      {"arrow keys are translated and carry the extended bit",
       Nothing,
       [](HWND w, TPlatformData*) { Tap(w, VK_UP, true); },
       {Ev(11, kKeyUp, 0, 0, kModExtended), Ev(12, kKeyUp)}},
      {"shift+insert is reported",
       Nothing,
       [](HWND w, TPlatformData*) {
         Key(w, VK_SHIFT, true);
         Key(w, VK_INSERT, true, true);
       },
       {Ev(11, VK_SHIFT, 0, 0, kModShift), Ev(11, kInsert, 0, 0, kModShift | kModExtended)}},
      {"insert alone is not",
       Nothing,
       [](HWND w, TPlatformData*) { Key(w, VK_INSERT, true, true); },
       {Ev(2)}},
      {"ctrl+insert is not",
       Nothing,
       [](HWND w, TPlatformData*) {
         Key(w, VK_CONTROL, true);
         Key(w, VK_INSERT, true, true);
       },
       {Ev(11, VK_CONTROL, 0, 0, kModCtrl), Ev(2)}},
      {"alt with a key gives the raw key with the alt bit",
       Nothing,
       [](HWND w, TPlatformData*) {
         // The key is chosen because it also makes a character. That second message, sent while
         // alt is down, gives the closing Ev(2) and no character event.
         Key(w, VK_MENU, true);
         Key(w, VK_OEM_1, true);
       },
       {Ev(11, VK_MENU, 0, 0, kModAlt), Ev(11, VK_OEM_1, 0, 0, kModAlt), Ev(2)}},
      {"alt+enter in a window switches to full screen",
       Nothing,
       [](HWND w, TPlatformData*) {
         Key(w, VK_MENU, true);
         Key(w, VK_RETURN, true);
       },
       {Ev(11, VK_MENU, 0, 0, kModAlt), Ev(19, 1, 0, 0, 1), Ev(2)}},
      {"alt+enter embedded in a page does nothing",
       [] {},
       [](HWND w, TPlatformData* d) {
         // Set on a window that was made as a normal one, so the flag alone decides here. The two
         // Ev(2) are the key and its character.
         d->mEmbedded = true;
         Key(w, VK_MENU, true);
         Key(w, VK_RETURN, true);
       },
       {Ev(11, VK_MENU, 0, 0, kModAlt), Ev(2), Ev(2)}},
      {"alt+f1 toggles the statistics overlay",
       Nothing,
       [](HWND w, TPlatformData*) {
         // F1 makes no character, so a single Ev(2) follows, unlike alt with enter. The overlay
         // itself is checked in AltEnterAndAltF1ReachTheDisplayAndTheRenderer.
         Key(w, VK_MENU, true);
         Key(w, VK_F1, true);
       },
       {Ev(11, VK_MENU, 0, 0, kModAlt), Ev(2)}},
      {"8-bit characters", Nothing, [](HWND w, TPlatformData*) { QoInjectCharUnit(w, u'x'); }, {Ev(13, 'x')}},
      {"8-bit characters beyond ASCII arrive as their UTF-8 bytes",
       Nothing,
       [](HWND w, TPlatformData*) { QoInjectCharUnit(w, 0x00E9); },
       {Ev(13, 0xC3), Ev(13, 0xA9)}},
      {"unicode characters in utf-8 mode",
       [] { SetSetting("utf8mode", "1"); },
       [](HWND w, TPlatformData*) { QoInjectCharUnit(w, 0x00E9); },
       {Ev(14, 0xE9)}},
      {"a surrogate pair is one code point",
       [] { SetSetting("utf8mode", "1"); },
       [](HWND w, TPlatformData*) { QoInjectChar(w, U'\U0001F600'); },
       {Ev(2), Ev(14, 0x1F600)}},
      {"a lone low surrogate is nothing",
       [] { SetSetting("utf8mode", "1"); },
       [](HWND w, TPlatformData*) { QoInjectCharUnit(w, 0xDC00); },
       {Ev(2)}},
      {"a high surrogate is forgotten at the next character",
       [] { SetSetting("utf8mode", "1"); },
       [](HWND w, TPlatformData*) {
         // The letter drops the waiting half, so the low surrogate after it stands alone and gives
         // nothing.
         QoInjectCharUnit(w, 0xD83D);
         QoInjectCharUnit(w, u'a');
         QoInjectCharUnit(w, 0xDE00);
       },
       {Ev(2), Ev(14, 'a'), Ev(2)}},
      {"a second high surrogate replaces the first",
       [] { SetSetting("utf8mode", "1"); },
       [](HWND w, TPlatformData*) {
         // The pair that counts is D83D and DE00: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Had
         // the first half been kept, the result would be 0x10200.
         QoInjectCharUnit(w, 0xD800);
         QoInjectCharUnit(w, 0xD83D);
         QoInjectCharUnit(w, 0xDE00);
       },
       {Ev(2), Ev(2), Ev(14, 0x1F600)}},
      {"losing the activation reports visibility, then activation",
       Nothing,
       [](HWND w, TPlatformData*) { PostMessageA(w, WM_ACTIVATEAPP, 0, 0); },
       {Ev(2), Ev(18, 0), Ev(18, 0)}},
      {"minimising reports visibility, restoring again",
       Nothing,
       [](HWND w, TPlatformData*) {
         // Posted messages are taken one per poll, so each change is reported before the next
         // message is read: Ev(2) for the message, then the visibility event.
         PostMessageA(w, WM_SIZE, SIZE_MINIMIZED, 0);
         PostMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(480, 360));
         PostMessageA(w, WM_SIZE, SIZE_MINIMIZED, 0);
       },
       {Ev(2), Ev(18, 0), Ev(2), Ev(18, 1), Ev(2), Ev(18, 0)}},
      {"two visibility changes before a poll cancel out",
       Nothing,
       [](HWND w, TPlatformData*) {
         // Sent messages reach the window procedure at once, with no poll in between. By the first
         // poll the window is visible again, as it was before, and there is nothing to report.
         SendMessageA(w, WM_SIZE, SIZE_MINIMIZED, 0);
         SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(480, 360));
       },
       {}},
      {"moving out of sight deactivates, moving back activates again",
       Nothing,
       [](HWND w, TPlatformData*) {
         // SWP_NOSIZE makes the zero width and height count for nothing. The move reaches the
         // window procedure directly and not through the queue, so no Ev(2) comes before the
         // visibility and activation events.
         SetWindowPos(w, nullptr, -32000, -32000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       },
       {Ev(18, 0), Ev(18, 0)}},
      {"the display's re-creation is reported once",
       Nothing,
       [](HWND, TPlatformData* d) { d->mDisplayChangedPending = true; },
       {Ev(17)}},
      {"the close box gives one close request",
       Nothing,
       [](HWND w, TPlatformData*) { QoInjectClose(w); },
       {Ev(3)}},
      {"unknown messages give nothing",
       Nothing,
       [](HWND w, TPlatformData*) { PostMessageA(w, WM_USER + 77, 0, 0); },
       {Ev(2)}},
  };
  return cases;
}

using TEventPollTest = TPollTest;

// Makes a window for every row and compares the complete list of events, so an event too many
// fails a row just like a missing one.
TEST_F(TEventPollTest, EachMessageSequenceGivesItsEvents) {
  for (const TPollCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    StartWindow("", c.before);
    // The fake display is shared by the rows, and the alt+enter row leaves it in full screen.
    mPollDisplay.mFullScreen = false;
    c.input(mWindow, Data());
    EXPECT_EQ(PollUntilIdle(), c.expected) << c.name;
    // Throws away the calls recorded for this row.
    TakeCalls();
  }
}

// Checks what the event lists can't show: that the display and the renderer were really told, and
// that a second press switches back.
TEST_F(TEventPollTest, AltEnterAndAltF1ReachTheDisplayAndTheRenderer) {
  StartWindow();
  Key(mWindow, VK_MENU, true);
  Key(mWindow, VK_RETURN, true);
  Key(mWindow, VK_RETURN, false);
  Key(mWindow, VK_RETURN, true);
  Key(mWindow, VK_F1, true);
  Key(mWindow, VK_F1, false);
  Key(mWindow, VK_F1, true);
  // Nine events: alt; enter down, its character and its release (19, 2, 2); enter down again with
  // its character (19, 2); then three F1 messages, which give Ev(2) each.
  EXPECT_EQ(PollUntilIdle(), Events({Ev(11, VK_MENU, 0, 0, kModAlt), Ev(19, 1, 0, 0, 1), Ev(2), Ev(2),
                                     Ev(19, 0, 0, 0, 0), Ev(2), Ev(2), Ev(2), Ev(2)}));
  EXPECT_EQ(TakeCallsOfInterest(), Events({"display.fullscreen on", "display.fullscreen off", "renderer.stats on",
                                 "renderer.stats off"}));
}

TEST_F(TEventPollTest, AltEnterInHostWindowModeAsksTheHost) {
  HWND host = QoRegisterForeignWindow(RECT{0, 0, 800, 600});
  gSettings.clear();
  // The window is made by hand here, because the external parent has to be set after the platform
  // exists and before CreateMainWindow reads it.
  NewPlatform("-pq=1");
  Data()->mExternalWindowParent = host;
  mPlatform->CreateMainWindow();
  mWindow = Data()->mWindow;
  mPollDisplay.mWindow = mWindow;
  // Clears the messages left from making the window, so that the list below starts with the alt
  // key.
  PollUntilIdle();
  Key(mWindow, VK_MENU, true);
  Key(mWindow, VK_RETURN, true);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(11, VK_MENU, 0, 0, kModAlt), Ev(19, 1, 0, 0, 1), Ev(2)}));
  std::vector<TQoForeignMessage> sent = QoForeignMessages();
  ASSERT_FALSE(sent.empty());
  // The request to the host is message 1024 with 1 for full screen; the game sees the same events
  // as in a window of its own.
  EXPECT_EQ(sent.back().message, 1024u);
  EXPECT_EQ(sent.back().wParam, 1u);
  EXPECT_TRUE(mPlatform->IsFullScreen());
  EXPECT_FALSE(mPollDisplay.mFullScreen) << "the display itself stays in its window";
}

TEST_F(TEventPollTest, AClickThatActivatesTheWindowIsSwallowedFor400Milliseconds) {
  StartWindow();
  // Sent and not posted, so the activation is noted at the current time, before the clicks are
  // queued.
  SendMessageA(mWindow, WM_MOUSEACTIVATE, 0, 0);
  Click(mWindow, TMouseButton::kLeft, true, 5, 5);
  // One millisecond short of the limit: the press and the release are both still swallowed.
  QoTimeAdvance(399);
  Click(mWindow, TMouseButton::kLeft, false, 5, 5);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(2), Ev(2)}));

  // The button-up ended the activation: the next click is a click.
  Click(mWindow, TMouseButton::kLeft, true, 5, 5);
  Click(mWindow, TMouseButton::kLeft, false, 5, 5);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(5, 0, 5, 5), Ev(7, 0, 5, 5)}));

  SendMessageA(mWindow, WM_MOUSEACTIVATE, 0, 0);
  // At exactly 400 milliseconds the activation is over and the click goes through.
  QoTimeAdvance(400);
  Click(mWindow, TMouseButton::kRight, true, 6, 6);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(6, kMouseRightDown, 6, 6)}));
}

// Two rules that pull in opposite directions: a movie window lets through even the click that
// activates the window, while a disabled mouse holds back buttons and wheel although the movie
// window still shows.
TEST_F(TEventPollTest, ClicksAreNotSwallowedWhileAMovieWindowShowsAndAlwaysWhileTheMouseIsDisabled) {
  class TMouseWindows : public TFakeWindowSystem {
   public:
    bool IsMouseDisabled(TWindowManager*) override { return mDisabled; }
    bool mDisabled = false;
  } windows;
  // The fake must be in place before StartWindow, which builds the window manager through it.
  SetWindowSystemSeam(&windows);
  StartWindow();
  TFakeWindowSystem::Fake(Data()->mWindowManager)->mMovieShown = true;
  SendMessageA(mWindow, WM_MOUSEACTIVATE, 0, 0);
  Click(mWindow, TMouseButton::kLeft, true, 5, 5);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(5, 0, 5, 5)}));

  windows.mDisabled = true;
  Click(mWindow, TMouseButton::kLeft, false, 5, 5);
  QoInjectWheel(mWindow, 1, 5, 5);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(2), Ev(2)}));
  // The platform works with the fake on this function's stack, so it is deleted first, and then
  // the fixture's own fake is put back.
  DeletePlatform();
  SetWindowSystemSeam(&mWindows);
}

TEST_F(TEventPollTest, TheSystemsMinimiseReachesTheGameAsAVisibilityChange) {
  StartWindow();
  QoInjectMinimize(mWindow, true);
  const Events events = PollUntilIdle();
  // Searches the list instead of comparing it whole, since minimising may bring other events
  // along.
  EXPECT_NE(std::find(events.begin(), events.end(), Ev(18, 0)), events.end());
  EXPECT_FALSE(Data()->mVisible);
}

TEST_F(TEventPollTest, ActivationByClickIsIgnoredWhenEmbedded) {
  StartWindow();
  Data()->mEmbedded = true;
  SendMessageA(mWindow, WM_MOUSEACTIVATE, 0, 0);
  // The message has been handled when SendMessageA returns, so the flag can be read without a
  // poll.
  EXPECT_FALSE(Data()->mMouseActivated);
}

TEST_F(TEventPollTest, RelativeMouseReportsOffsetsFromTheCentreAndRecentres) {
  StartWindow();
  mPlatform->SetMouseMode(1);
  // The display is 640 x 480: the centre is (320, 240), where the cursor now is.
  EXPECT_EQ(mPlatform->GetMouseMode(), 1);
  POINT origin{0, 0};
  // GetCursorPos answers in screen coordinates; subtracting the client area's origin gives the
  // position inside the window.
  ClientToScreen(mWindow, &origin);
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x - origin.x, 320);
  EXPECT_EQ(cursor.y - origin.y, 240);

  // A move to the exact centre is an offset of nothing and gives no move event. Without this rule,
  // putting the cursor back could itself be taken for movement.
  QoInjectMouseMove(mWindow, 320, 240);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(2)}));

  QoInjectMouseMove(mWindow, 330, 235);
  // 330 - 320 = 10 and 235 - 240 = -5: the event carries the distance from the centre, not a
  // position.
  EXPECT_EQ(Poll(), Ev(8, 0, 10, -5));
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x - origin.x, 320) << "the cursor goes back to the centre";
  EXPECT_EQ(cursor.y - origin.y, 240);
}

TEST_F(TEventPollTest, AWindowBackInSightIsActiveAgain) {
  StartWindow();
  SetWindowPos(mWindow, nullptr, -32000, -32000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Takes out the events of the move out of sight, so that the list below holds the return alone.
  PollUntilIdle();
  EXPECT_TRUE(Data()->mHidden);
  SetWindowPos(mWindow, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The first event is for visibility and the second for activation, both now with 1.
  EXPECT_EQ(PollUntilIdle(), Events({Ev(18, 1), Ev(18, 1)}));
  EXPECT_FALSE(Data()->mHidden);
}

TEST_F(TEventPollTest, LeavingTheWindowInRelativeModeBringsTheCursorBack) {
  StartWindow();
  mPlatform->SetMouseMode(1);
  POINT origin{0, 0};
  ClientToScreen(mWindow, &origin);
  // Ten pixels right of the centre and ten below it, so that a return to the centre can be seen.
  SetCursorPos(origin.x + 330, origin.y + 250);
  SendMessageA(mWindow, WM_MOUSELEAVE, 0, 0);
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x - origin.x, 320);
  EXPECT_EQ(cursor.y - origin.y, 240);
  EXPECT_EQ(PollUntilIdle(), Events()) << "no leave event in relative mode";
}

// Close requests are kept as a flag and not counted: two before a poll give one event. The window
// stays because closing it is left to the game.
TEST_F(TEventPollTest, CloseGivesOneCloseRequestAndTheWindowStays) {
  StartWindow();
  QoInjectClose(mWindow);
  QoInjectClose(mWindow);
  EXPECT_EQ(PollUntilIdle(), Events({Ev(3)}));
  EXPECT_TRUE(IsWindow(mWindow));
  EXPECT_EQ(PollUntilIdle(), Events());
}

// Counts its runs in an int that belongs to the test and has to outlive the task.
class TCountingTask : public TTask {
 public:
  explicit TCountingTask(int* runs) : mRuns(runs) {}
  bool Run() override {
    ++*mRuns;
    // Returning true leaves the task in the list, as the two runs in two idle polls below show.
    return true;
  }

 private:
  int* mRuns;
};

TEST_F(TEventPollTest, TheIdleBranchRunsTheTaskListOncePerIdlePoll) {
  class TUpdatedSound : public TFakeSound {
   public:
    void UpdateSoundManager(TSoundManager*) override { Record("sound.update"); }
  } sound;
  SetSoundSeam(&sound);
  StartWindow();
  // The sound update belongs to the idle work, and it needs sound to be started first.
  ASSERT_TRUE(mPlatform->StartSound());
  int runs = 0;
  mPlatform->AddTask(new TCountingTask(&runs));
  // Drops the calls from starting up, so that the two updates stand alone in the check below.
  TakeCalls();

  QoInjectMouseMove(mWindow, 1, 1);
  EXPECT_EQ(Poll(), Ev(8, 0, 1, 1));
  EXPECT_EQ(runs, 0) << "a pass with a message does no idle work";

  EXPECT_EQ(Poll(), Ev(1));
  EXPECT_EQ(Poll(), Ev(1));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(TakeCallsOfInterest(), Events({"sound.update", "sound.update"}));
  // The platform still holds the task that counts into runs and uses the local sound fake, so it
  // has to go before either leaves scope.
  DeletePlatform();
  SetSoundSeam(&mSound);
}

// Messages keep being dispatched during a pause, but their events are dropped: the move is gone
// when the poll returns idle. A quit is the exception and comes through.
TEST_F(TEventPollTest, WhilePausedThePollOnlyPumpsMessages) {
  StartWindow();
  mPollHost.mPausedPolls = 3;
  QoInjectMouseMove(mWindow, 1, 1);
  EXPECT_EQ(Poll(), Ev(1)) << "the move was dispatched while paused";
  mPollHost.mPausedPolls = 5;
  PostQuitMessage(0);
  EXPECT_EQ(Poll(), Ev(4));
}

TEST_F(TEventPollTest, ALostDisplayRestoresItselfAndStillLetsTheGameQuit) {
  StartWindow();
  // With the device lost, the poll's answer is a restore and an Ev(2) in place of any normal work.
  mPollDisplay.mDeviceValid = false;
  EXPECT_EQ(Poll(), Ev(2));
  EXPECT_EQ(TakeCallsOfInterest(), Events({"display.restore"}));
  PostQuitMessage(0);
  EXPECT_EQ(Poll(), Ev(4));
}

TEST_F(TEventPollTest, TheHostWindowGoingAwayQuitsInHostWindowMode) {
  HWND host = QoRegisterForeignWindow(RECT{0, 0, 800, 600});
  gSettings.clear();
  NewPlatform("-pq=1");
  Data()->mExternalWindowParent = host;
  mPlatform->CreateMainWindow();
  PollUntilIdle();
  QoUnregisterForeignWindow(host);
  EXPECT_EQ(Poll(), Ev(4));
  // The host is looked for again in every poll, so the quit repeats and a game that misses the
  // first one still ends.
  EXPECT_EQ(Poll(), Ev(4));
}

// There is a host window here but no -pq=1. Message 1024 goes to the game state with its wParam,
// and 1026 is passed on to the host with both parameters.
TEST_F(TEventPollTest, GameStateHearsWindowMessagesAndHostMessagesAreForwarded) {
  HWND host = QoRegisterForeignWindow(RECT{0, 0, 800, 600});
  NewPlatform("");
  Data()->mExternalWindowParent = host;
  mPlatform->CreateMainWindow();
  mWindow = Data()->mWindow;
  PollUntilIdle();
  TakeCalls();
  // SendMessageA returns the window procedure's own answer, 1 for both messages; a posted message
  // would lose it.
  EXPECT_EQ(SendMessageA(mWindow, 1024, 7, 0), 1);
  EXPECT_EQ(SendMessageA(mWindow, 1026, 3, 4), 1);
  EXPECT_EQ(TakeCallsOfInterest(), Events({"state windowmessage=7"}));
  std::vector<TQoForeignMessage> sent = QoForeignMessages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().message, 1026u);
  EXPECT_EQ(sent.back().wParam, 3u);
  EXPECT_EQ(sent.back().lParam, 4);
}

}  // namespace
