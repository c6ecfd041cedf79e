// The main window on a desktop with a window manager: it opens maximised, and
// un-maximised with the title bar's double click (as the title bar's button does) it
// takes a usable size, centred on the screen. Neither asks the toolkit for anything it
// warns about.
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "guiharness.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

// The height of the window manager's title bar above the window's client area.
int TitleBarHeight(const std::string& window) {
  int left = 0, right = 0, top = 0;
  const std::string extents = Shell("xprop -id " + window + " _NET_FRAME_EXTENTS");
  const size_t equals = extents.find('=');
  if (equals != std::string::npos) std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d", &left, &right, &top);
  return top;
}

bool IsMaximized(const std::string& window) {
  const std::string state = Shell("xprop -id " + window + " _NET_WM_STATE");
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

class StartWindow : public EditorProcessTest {};

TEST_F(StartWindow, UnmaximisingGivesAUsableCentredWindow) {
  ASSERT_TRUE(StartWindowManager());
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartEditor(&editor, &window));
  ASSERT_TRUE(WaitForOutput("editor", "TestParticle particle system selected")) << ReadFile(mDir / "editor.out");
  for (int i = 0; i < 100 && !IsMaximized(window); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(IsMaximized(window)) << "the window opens maximised";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(ToolkitComplaints(ReadFile(mDir / "editor.err")), std::vector<std::string>{}) << "as it starts";

  std::istringstream screen(Shell("xdotool getdisplaygeometry"));
  int screenWidth = 0, screenHeight = 0;
  screen >> screenWidth >> screenHeight;
  const TGeometry maximized = OuterGeometryOf(window);
  const int titleBar = TitleBarHeight(window);
  ASSERT_GT(titleBar, 4) << "the window manager draws a title bar above the window";
  Xdotool("mousemove " + std::to_string(screenWidth / 2) + " " + std::to_string(maximized.y + titleBar / 2));
  Xdotool("click --repeat 2 --delay 80 1");
  for (int i = 0; i < 100 && IsMaximized(window); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(IsMaximized(window)) << "the double click un-maximises it";
  TGeometry restored;
  for (int i = 0; i < 100; ++i) {
    restored = OuterGeometryOf(window);
    if (restored.width >= 900 && restored.height >= 700) break;
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(500ms);
  restored = OuterGeometryOf(window);
  SavePng(TakeShot(mDir / "restored.xwd"), mDir / "restored.png");
  EXPECT_GE(restored.width, 900);
  EXPECT_GE(restored.height, 700);
  EXPECT_LE(restored.width, screenWidth);
  EXPECT_LE(restored.height, screenHeight);
  // Centred, give or take the window manager's frame.
  EXPECT_NEAR(restored.x + restored.width / 2, screenWidth / 2, 12) << restored.x << " " << restored.width;
  EXPECT_NEAR(restored.y + restored.height / 2, screenHeight / 2, 12) << restored.y << " " << restored.height;
  EXPECT_GE(restored.x, 0);
  EXPECT_GE(restored.y, 0);
  EXPECT_EQ(ToolkitComplaints(ReadFile(mDir / "editor.err")), std::vector<std::string>{}) << "as it is restored";

  CloseAndExpectCleanExit(editor, window, "editor");
}

}  // namespace
