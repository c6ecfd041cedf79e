// The main window on a desktop with a window manager: a start prints no toolkit warning,
// the window opens maximised, and un-maximised with the title bar's double click (as the
// title bar's button does) it takes a usable size, centred on the screen.
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "guiharness.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

struct TGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The window's client area on the screen, as xdotool reports it.
TGeometry GeometryOf(const std::string& window) {
  TGeometry g;
  std::istringstream in(Shell("xdotool getwindowgeometry " + window + " 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    if (line.find("Position:") != std::string::npos) std::sscanf(line.c_str(), " Position: %d,%d", &g.x, &g.y);
    if (line.find("Geometry:") != std::string::npos) std::sscanf(line.c_str(), " Geometry: %dx%d", &g.width, &g.height);
  }
  return g;
}

bool IsMaximized(const std::string& window) {
  const std::string state = Shell("xprop -id " + window + " _NET_WM_STATE 2>/dev/null");
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

class StartWindow : public EditorProcessTest {};

TEST_F(StartWindow, AStartWarnsOfNothingAndUnmaximisingGivesAUsableCentredWindow) {
  ASSERT_TRUE(StartWindowManager());
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartEditor(&editor, &window));
  ASSERT_TRUE(WaitForOutput("editor", "TestParticle particle system selected")) << ReadFile(mDir / "editor.out");
  for (int i = 0; i < 100 && !IsMaximized(window); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(IsMaximized(window)) << "the window opens maximised";
  std::this_thread::sleep_for(1s);

  std::istringstream screen(Shell("xdotool getdisplaygeometry"));
  int screenWidth = 0, screenHeight = 0;
  screen >> screenWidth >> screenHeight;
  const TGeometry maximized = GeometryOf(window);
  ASSERT_GT(maximized.y, 4) << "the window manager draws a title bar above the window";
  Xdotool("mousemove " + std::to_string(screenWidth / 2) + " " + std::to_string(maximized.y / 2));
  Xdotool("click --repeat 2 --delay 80 1");
  for (int i = 0; i < 100 && IsMaximized(window); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(IsMaximized(window)) << "the double click un-maximises it";
  TGeometry restored;
  for (int i = 0; i < 100; ++i) {
    restored = GeometryOf(window);
    if (restored.width >= 900 && restored.height >= 700) break;
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(500ms);
  restored = GeometryOf(window);
  SavePng(TakeShot(mDir / "restored.xwd"), mDir / "restored.png");
  EXPECT_GE(restored.width, 900);
  EXPECT_GE(restored.height, 700);
  EXPECT_LE(restored.width, screenWidth);
  EXPECT_LE(restored.height, screenHeight);
  // Centred: the window manager's frame around it shifts it by a few pixels at most.
  EXPECT_NEAR(restored.x + restored.width / 2, screenWidth / 2, 30) << restored.x << " " << restored.width;
  EXPECT_NEAR(restored.y + restored.height / 2, screenHeight / 2, 30) << restored.y << " " << restored.height;
  EXPECT_GE(restored.x, 0);
  EXPECT_GE(restored.y, 0);

  CloseAndExpectCleanExit(editor, window, "editor");
  const std::string errors = ReadFile(mDir / "editor.err");
  for (const char* warning : {"Gtk-CRITICAL", "Gdk-CRITICAL", "Gtk-WARNING", "GLib-CRITICAL", "GLib-GObject-CRITICAL"})
    EXPECT_EQ(errors.find(warning), std::string::npos) << errors;
}

}  // namespace
