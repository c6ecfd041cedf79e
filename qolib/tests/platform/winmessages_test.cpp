// The message queue of the window stand-in: order, posting and sending, the quit
// message, timers, the one-millisecond wait and character translation.
#include <atomic>
#include <chrono>
#include <thread>

#include "winfixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Drives the message queue through posts, sends, timers, waits and injected keys, and checks what
// comes out and in which order. SetUp makes one visible window, then drains its first paint and
// forgets the record, so a test starts with nothing pending. Timer tests switch to the manual
// clock and step it exactly, while the wait and thread tests run in real time. Taking a message
// does not run the window procedure; dispatching does, and that is what fills the record read by
// Take.
class TMessageTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    mWindow = Make();
    ASSERT_NE(mWindow, nullptr);
    Drain();  // the first paint
    Take();
  }
  HWND mWindow = nullptr;
};

// The timer is due and the paint pending before anything is posted, and the quit comes before the
// three posts. The expected order therefore comes from the queue's priorities, not from the order
// of these calls.
TEST_F(TMessageTest, PostedMessagesComeOutInOrderBeforeQuitPaintAndTimers) {
  QoTimeSetManual(true, 1000);
  SetTimer(mWindow, 7, 1, nullptr);
  QoTimeAdvance(5);
  InvalidateRect(mWindow, nullptr, FALSE);
  PostQuitMessage(3);
  PostMessageA(mWindow, WM_USER + 1, 0, 0);
  PostMessageA(nullptr, WM_USER + 2, 0, 0);  // a thread message
  PostMessageA(mWindow, WM_USER + 3, 0, 0);
  MSG msg;
  std::vector<UINT> order;
  // The limit of 10 ends the loop if a message kept coming back, as an unanswered paint does.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && order.size() < 10) {
    order.push_back(msg.message);
    if (msg.message == WM_QUIT) {
      EXPECT_EQ(msg.wParam, 3u) << "the quit code";
    }
    // The default procedure's answer to WM_PAINT validates the window; without the dispatch the
    // paint would return and the timer would never get its turn.
    DispatchMessageA(&msg);
    if (msg.message == WM_TIMER) break;
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT, WM_PAINT, WM_TIMER}));
  EXPECT_TRUE(QoQuitPosted()) << "the record tests read";
}

TEST_F(TMessageTest, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage) {
  HWND other = Make();
  Drain();
  PostMessageA(other, WM_USER, 0, 0);
  PostMessageA(mWindow, WM_KEYDOWN, 'A', 0);
  PostMessageA(mWindow, WM_USER + 5, 0, 0);
  MSG msg;
  // Both filters apply: the first post has the right number but the wrong window, and the key
  // message the right window but a number below the range.
  ASSERT_TRUE(PeekMessageA(&msg, mWindow, WM_USER, WM_USER + 10, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5);
  ASSERT_TRUE(PeekMessageA(&msg, mWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN) << "left in the queue, then taken";
  // A window handle of -1 asks for messages posted to the thread itself, with no window.
  EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE)) << "no thread message";
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER, WM_USER + 5}));
}

TEST_F(TMessageTest, SentMessagesRunAtOncePostedOnesWhenDispatched) {
  EXPECT_EQ(SendMessageA(mWindow, WM_USER + 9, 1, 2), 0);
  ASSERT_EQ(Take(WM_USER + 9).size(), 1u) << "the procedure ran inside SendMessage";
  PostMessageA(mWindow, WM_USER + 9, 1, 2);
  EXPECT_TRUE(Take(WM_USER + 9).empty()) << "posting runs nothing";
  Drain();
  EXPECT_EQ(Take(WM_USER + 9).size(), 1u);
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(TMessageTest, SendFromAnotherThreadWaitsForTheOwnersNextPeek) {
  // -1 stands for no answer yet; the expected HTCLIENT is 1, so the two cannot be confused.
  std::atomic<LRESULT> result{-1};
  // The point is in screen coordinates: with the window at (10, 20) it lies 5 across and 25 down,
  // inside the client area.
  std::thread sender([&] { result = SendMessageA(mWindow, WM_NCHITTEST, 0, MAKELPARAM(15, 45)); });
  // The owner's peek runs the procedure for the sender.
  for (int i = 0; i < 2000 && result == -1; ++i) {
    MSG msg;
    // Removing nothing is enough, since a sent message is handled inside the peek and never
    // returned by it.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sender.join();
  EXPECT_EQ(result, HTCLIENT) << "the default procedure's answer came back";
  auto hits = Take(WM_NCHITTEST);
  ASSERT_EQ(hits.size(), 1u);
}

TEST_F(TMessageTest, ThreadMessagesReachTheNamedThread) {
  std::atomic<DWORD> id{0};
  std::atomic<UINT> got{0};
  std::thread worker([&] {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // Stored after the peek has made the queue: the main thread waits for a nonzero id and may
    // post as soon as it sees one.
    id = GetCurrentThreadId();
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) got = msg.message;
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE) << "WM_QUIT ends the loop";
  });
  while (!id) std::this_thread::yield();
  EXPECT_NE(id.load(), GetCurrentThreadId());
  EXPECT_TRUE(PostThreadMessageA(id, WM_USER + 4, 0, 0));
  EXPECT_TRUE(PostThreadMessageA(id, WM_QUIT, 0, 0));
  worker.join();
  EXPECT_EQ(got.load(), WM_USER + 4);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing came to this thread";
}

TEST_F(TMessageTest, WindowTimersTickWhileTheQueueIsIdleAndStopWhenKilled) {
  QoTimeSetManual(true, 500);
  EXPECT_EQ(SetTimer(mWindow, 0, 250, nullptr), 1u) << "a window timer with id 0 still succeeds";
  MSG msg;
  // The timer was set at 500, so it is due at 750: 249 ms falls one short.
  QoTimeAdvance(249);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "not due yet";
  QoTimeAdvance(1);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, mWindow);
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "rescheduled";
  QoTimeAdvance(250);
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(KillTimer(mWindow, 0));
  EXPECT_FALSE(KillTimer(mWindow, 0));
  // Four periods pass, so a timer still alive would show.
  QoTimeAdvance(1000);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

std::atomic<int> gTicks{0};
void CountTick(HWND, UINT, UINT_PTR, DWORD) { ++gTicks; }

TEST_F(TMessageTest, ATimerProcedureRunsOnDispatch) {
  QoTimeSetManual(true, 0);
  // Without a window the id passed in is not used; the returned one is needed to stop the timer.
  UINT_PTR id = SetTimer(nullptr, 0, 10, &CountTick);
  EXPECT_NE(id, 0u);
  QoTimeAdvance(10);
  // Cleared after the clock moved, so a call made by the advance itself would not be counted and
  // the check would fail.
  gTicks = 0;
  Drain();
  EXPECT_EQ(gTicks, 1);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(TMessageTest, TheMessageWaitTimesOutAfterAMillisecondAndWakesForAPost) {
  auto start = Clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0), WAIT_TIMEOUT);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1));

  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageA(mWindow, WM_USER, 0, 0);
  });
  start = Clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, 0), WAIT_OBJECT_0) << "an empty wake mask still wakes";
  // Far below the 10 s timeout, so the post must have ended the wait, yet generous for a slow
  // machine.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  poster.join();
  // A message already looked at does not wake the next wait.
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // The message is still queued, but the peek has marked it as seen and the wait looks for new
  // input.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0), WAIT_TIMEOUT);
}

TEST_F(TMessageTest, KeysTranslateToCharactersByShiftAndCapsLock) {
  struct TCase {
    std::vector<int> held;
    int key;
    std::vector<WPARAM> chars;  // WM_CHAR units, none when empty
  };
  // Control with a letter gives its place in the alphabet: 'C' is 67, and 67 - 64 = 3.
  const TCase cases[] = {
      {{}, 'A', {'a'}},
      {{VK_SHIFT}, 'A', {'A'}},
      {{VK_SHIFT}, '1', {'!'}},
      {{}, VK_OEM_1, {';'}},
      {{VK_SHIFT}, VK_OEM_7, {'"'}},
      {{}, VK_NUMPAD7, {'7'}},
      {{}, VK_RETURN, {13}},
      {{}, VK_BACK, {8}},
      {{VK_CONTROL}, 'C', {3}},
      {{}, VK_LEFT, {}},
      {{}, VK_F5, {}},
  };
  for (const TCase& c : cases) {
    for (int k : c.held) QoInjectKey(mWindow, k, true);
    QoInjectKey(mWindow, c.key, true);
    QoInjectKey(mWindow, c.key, false);
    // Released in reverse order, so no modifier stays down for the next case.
    for (auto it = c.held.rbegin(); it != c.held.rend(); ++it) QoInjectKey(mWindow, *it, false);
    // Drain translates the key messages, and the WM_CHAR messages that result are dispatched and
    // recorded in the same loop.
    Drain();
    std::vector<WPARAM> got;
    for (const TRecorded& r : Take(WM_CHAR)) got.push_back(r.wParam);
    EXPECT_EQ(got, c.chars) << "key " << c.key;
  }
  // Caps Lock toggles on its press.
  QoInjectKey(mWindow, VK_CAPITAL, true);
  QoInjectKey(mWindow, VK_CAPITAL, false);
  QoInjectKey(mWindow, 'Q', true);
  Drain();
  auto chars = Take(WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  // Shift is up, so the capital can come from the toggle alone, which outlasts the release of Caps
  // Lock.
  EXPECT_EQ(chars[0].wParam, WPARAM('Q'));
}

TEST_F(TMessageTest, CharactersComeAsUtf16UnitsOrAsUtf8BytesToAnAnsiReader) {
  QoInjectChar(mWindow, U'\u00e9');
  QoInjectChar(mWindow, U'\U0001F600');
  MSG msg;
  std::vector<WPARAM> wide;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) wide.push_back(msg.wParam);
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00.
  EXPECT_EQ(wide, (std::vector<WPARAM>{0xE9, 0xD83D, 0xDE00}));

  QoInjectChar(mWindow, U'\u00e9');
  QoInjectChar(mWindow, U'\U0001F600');
  QoInjectCharUnit(mWindow, 0xDC00);  // a lone low surrogate
  std::vector<WPARAM> bytes;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) bytes.push_back(msg.wParam);
  // One message per byte: two for U+00E9, four for U+1F600, and three for U+FFFD, which replaces
  // the surrogate that has no partner.
  EXPECT_EQ(bytes, (std::vector<WPARAM>{0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0xEF, 0xBF, 0xBD}));
}

TEST_F(TMessageTest, PaintStaysUntilTheWindowIsValidated) {
  InvalidateRect(mWindow, nullptr, FALSE);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "still marked";
  PAINTSTRUCT paint;
  // BeginPaint is what validates the window; taking the message twice did not.
  EXPECT_NE(BeginPaint(mWindow, &paint), nullptr);
  EXPECT_EQ(paint.rcPaint.right, 200 - 2 * QoDesktopProfile().frameWidth);
  EndPaint(mWindow, &paint);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
