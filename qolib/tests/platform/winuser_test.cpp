// The window and desktop stand-in: recorded message boxes, window styles and placement,
// and monitors answered from the desktop profile.
#include <gtest/gtest.h>

#include "platform/win32/winuser.h"
#include "platform/win32/winuser_test_config.h"

namespace {
struct TWinUserTest : ::testing::Test {
  void SetUp() override { QoWinUserReset(); }
  void TearDown() override { QoWinUserReset(); }
};
TEST_F(TWinUserTest, ClipboardTextIsReadOnlyWhileOpen) {
  EXPECT_EQ(QoGetClipboardText(CF_TEXT), nullptr) << "closed";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr)) << "open once at a time";
  EXPECT_EQ(QoGetClipboardText(CF_TEXT), nullptr) << "empty";
  QoSetClipboardText("copied");
  ASSERT_NE(QoGetClipboardText(CF_TEXT), nullptr);
  EXPECT_STREQ(QoGetClipboardText(CF_TEXT), "copied");
  EXPECT_EQ(QoGetClipboardText(CF_TEXT + 1), nullptr) << "text only";
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  QoWinUserReset();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(QoGetClipboardText(CF_TEXT), nullptr) << "the reset empties it";
  CloseClipboard();
}

}  // namespace

TEST_F(TWinUserTest, MessageBoxesAreRecordedAndAnsweredAtOnce) {
  HWND owner = QoCreateWindow(RECT{0, 0, 10, 10});
  EXPECT_EQ(MessageBoxA(owner, "text", "caption", MB_ICONEXCLAMATION), IDOK);
  // A null text must be accepted; it is recorded as an empty string.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, "Error", MB_OK), IDOK);
  std::vector<TQoMessageBox> boxes = QoMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, "text");
  EXPECT_EQ(boxes[0].type, MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes[1].text, "");
  EXPECT_FALSE(QoQuitPosted());
  PostQuitMessage(0);
  EXPECT_TRUE(QoQuitPosted());
}

TEST_F(TWinUserTest, WindowsKeepStylesPlacementAndParent) {
  HWND w = QoCreateWindow(RECT{10, 20, 110, 70});
  EXPECT_TRUE(IsWindow(w));
  // The return value is the previous style, 0 for a window just made.
  EXPECT_EQ(SetWindowLongA(w, GWL_STYLE, LONG(WS_POPUP)), 0);
  EXPECT_EQ(DWORD(GetWindowLongA(w, GWL_STYLE)), WS_POPUP);
  // With SWP_NOSIZE the zero width and height are ignored: the window stays 100 wide, so its right
  // edge is 5 + 100 = 105.
  SetWindowPos(w, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 105) << "the size is kept";
  GetClientRect(w, &r);
  EXPECT_EQ(r.bottom, 50);
  HWND parent = QoCreateWindow(RECT{0, 0, 300, 300});
  EXPECT_EQ(SetParent(w, parent), nullptr);
  EXPECT_EQ(GetParent(w), parent);
  // The result tells whether the window was visible before the call, not whether it worked.
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(QoIsWindowVisible(w));
  QoDestroyWindow(w);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), 0) << "an unknown window answers nothing";
}

TEST_F(TWinUserTest, NearestMonitorComesFromTheProfile) {
  TQoDesktopProfile profile;
  profile.monitors = {RECT{0, 0, 1024, 768}, RECT{1024, 0, 2944, 1080}};
  QoDesktopSetProfile(profile);
  struct TCase {
    RECT rect;
    LONG monitorLeft;
  };
  // The third rectangle has 1024 - 900 = 124 columns on the first monitor and 1300 - 1024 = 276 on
  // the second, so the larger share decides. The last one starts 2056 to the right of the second
  // monitor's edge at 2944.
  const TCase cases[] = {
      {RECT{100, 100, 200, 200}, 0},
      {RECT{1500, 10, 1600, 20}, 1024},
      {RECT{900, 0, 1300, 100}, 1024},  // mostly on the second
      {RECT{5000, 0, 5100, 10}, 1024},  // off every monitor: the nearest
  };
  for (const TCase& c : cases) {
    MONITORINFO info{};
    // The size must be filled in first: GetMonitorInfo uses it to tell which structure it was
    // given.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromRect(&c.rect, MONITOR_DEFAULTTONEAREST), &info)) << c.rect.left;
    EXPECT_EQ(info.rcMonitor.left, c.monitorLeft) << c.rect.left;
  }
  RECT off{5000, 0, 5100, 10};
  EXPECT_EQ(MonitorFromRect(&off, MONITOR_DEFAULTTONULL), nullptr);
  // The screen size is that of the primary monitor, here the first in the profile, not of both
  // together.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), profile.captionHeight);
}
