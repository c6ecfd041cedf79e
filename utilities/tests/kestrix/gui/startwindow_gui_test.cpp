// The main window on a desktop with a window manager: it opens maximised, and
// un-maximised with the title bar's double click (as the title bar's button does) it
// takes a usable size, centred on the screen. Neither asks the toolkit for anything it
// warns about.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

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

// The part of the screen the window manager gives a maximised window.
TGeometry WorkArea() {
  TGeometry area;
  const std::string words = Shell("xprop -root _NET_WORKAREA");
  const size_t equals = words.find('=');
  if (equals != std::string::npos)
    std::sscanf(words.c_str() + equals + 1, " %d, %d, %d, %d", &area.x, &area.y, &area.width, &area.height);
  return area;
}

std::string Describe(const TGeometry& g) {
  return std::to_string(g.width) + " x " + std::to_string(g.height) + " at " + std::to_string(g.x) + ", " +
         std::to_string(g.y);
}

// Whether the frame around the window (the client area grown by the frame's extents) is
// the work area: the window manager has placed and sized the maximised window.
bool FillsWorkArea(const std::string& window) {
  const TGeometry outer = OuterGeometryOf(window), area = WorkArea();
  return area.width > 0 && outer.x == area.x && outer.y == area.y && outer.width == area.width &&
         outer.height == area.height;
}

// The screen's width and height.
TGeometry Screen() {
  TGeometry screen;
  std::istringstream(Shell("xdotool getdisplaygeometry")) >> screen.width >> screen.height;
  return screen;
}

// A usable restored window centred on the screen, give or take the window manager's frame.
bool IsUsableAndCentred(const TGeometry& outer, const TGeometry& screen) {
  return outer.width >= 900 && outer.height >= 700 && std::abs(outer.x + outer.width / 2 - screen.width / 2) <= 12 &&
         std::abs(outer.y + outer.height / 2 - screen.height / 2) <= 12;
}

class StartWindow : public EditorProcessTest {
 protected:
  // Starts a window manager and the editor, and waits until the editor's window is
  // maximised, as it opens, with the built-in effect selected. `framedLate`: the window
  // manager starts once the editor's window is on the screen, and frames it then.
  ::testing::AssertionResult StartMaximised(pid_t* editor, std::string* window, bool framedLate = false) {
    if (!framedLate)
      if (::testing::AssertionResult started = StartWindowManager(); !started) return started;
    const TShot empty = TakeShot(mDir / "empty.ppm");
    if (::testing::AssertionResult started = StartEditor(editor, window); !started) return started;
    if (framedLate) {
      if (::testing::AssertionResult started = StartWindowManager(); !started) return started;
      // Its state as it opened was no window manager's to keep: the title bar maximises it.
      if (!Maximise(*window)) return ::testing::AssertionFailure() << "the double click on the title bar maximises it";
    }
    if (!WaitForOutput("editor", "TestParticle particle system selected", 1, 60s))
      return ::testing::AssertionFailure() << ReadFile(mDir / "editor.out");
    // The toolkit names the state on the window before the window manager maps it: the
    // window manager's answer is the frame it puts around the window, filling the work area.
    return WaitUntilPlaced(*window, empty, [&] { return IsMaximized(*window) && FillsWorkArea(*window); },
                           "open maximised, filling the work area " + Describe(WorkArea()));
  }
  // Waits until the window manager's answer has come (`placed` holds, within a generous
  // limit) and the editor has drawn its client area unlike `before`, a shot taken before
  // the change was asked for: it has laid itself out at the new size. (Only unlike
  // `before`: at a small size the canvas can show none of the particles, and nothing
  // moves once it is drawn.) A failure says what the window did instead.
  ::testing::AssertionResult WaitUntilPlaced(const std::string& window, const TShot& before,
                                             const std::function<bool()>& placed, const std::string& what) {
    if (!WaitUntil(placed, 30s))
      return ::testing::AssertionFailure() << "the window did not " << what << " within 30 s: it is "
                                           << Describe(OuterGeometryOf(window)) << " with the frame, "
                                           << Shell("xprop -id " + window + " _NET_WM_STATE _NET_FRAME_EXTENTS");
    const TGeometry client = ClientGeometryOf(window);
    const auto drawn = [&](const TShot& now) { return ChangedPixels(before, now, client) > 0; };
    if (!drawn(WaitForShot(mDir / "placed.ppm", drawn, 30s)))
      return ::testing::AssertionFailure() << "the editor drew nothing new for 30 s after it came to " << Describe(client);
    return ::testing::AssertionSuccess();
  }
  // Maximises the window and waits until the window manager has made it fill the work area
  // and the editor has drawn it there.
  ::testing::AssertionResult MaximiseAndWait(const std::string& window) {
    const TShot before = TakeShot(mDir / "restored.ppm");
    if (!Maximise(window)) return ::testing::AssertionFailure() << "the double click on the title bar maximises it";
    return WaitUntilPlaced(window, before, [&] { return FillsWorkArea(window); }, "fill the work area " + Describe(WorkArea()));
  }
  // Un-maximises the window and waits until it has left the maximised state for good:
  // the window manager restores the size it knew, then the editor centres the window at a
  // usable size.
  ::testing::AssertionResult UnmaximiseAndWait(const std::string& window) {
    const TShot before = TakeShot(mDir / "maximised.ppm");
    if (!Unmaximise(window)) return ::testing::AssertionFailure() << "the double click on the title bar un-maximises it";
    const TGeometry screen = Screen();
    return WaitUntilPlaced(window, before, [&] { return IsUsableAndCentred(OuterGeometryOf(window), screen); },
                           "take a usable size centred on the screen");
  }
  // The least client size the window gives the window manager (its normal hints). The
  // editor tells it before its window is shown, and tells the same whatever frame the
  // window manager puts around the window (none yet, a maximised one, a restored one).
  static TGeometry LeastClientSize(const std::string& window) {
    TGeometry least;
    std::istringstream hints(Shell("xprop -id " + window + " WM_NORMAL_HINTS"));
    for (std::string line; std::getline(hints, line);)
      if (line.find("minimum size:") != std::string::npos)
        std::sscanf(line.c_str() + line.find("minimum size:"), "minimum size: %d by %d", &least.width, &least.height);
    return least;
  }
  static std::string SizeText(const TGeometry& g) { return std::to_string(g.width) + " x " + std::to_string(g.height); }
  // Asks for a client size and waits until the window has taken the size it allows (the
  // asked one, or its least where that is less); that size. A size the window refuses
  // changes nothing, so each request starts from a size it takes, a little larger than its
  // least, and the answer always differs from it.
  TGeometry ResizeAndWait(const std::string& window, int width, int height, const TGeometry& least) {
    Resize(window, least.width + 50, least.height + 50, least);
    return Resize(window, width, height, least);
  }
  TGeometry Resize(const std::string& window, int width, int height, const TGeometry& least) {
    Xdotool("windowsize --sync " + window + " " + std::to_string(width) + " " + std::to_string(height));
    TGeometry now;
    WaitUntil([&] {
      now = ClientGeometryOf(window);
      return now.width == std::max(width, least.width) && now.height == std::max(height, least.height);
    }, 30s);
    return now;
  }
  // Un-maximises the window and asks it for sizes below its least size: it stops there,
  // with room for the canvas's view and no toolkit critical. The editor runs under `theme`
  // (GTK_THEME) when one is given; `framedLate` as StartMaximised.
  void ExpectToStopAtTheSizeItsPanesNeed(const char* theme = nullptr, bool framedLate = false) {
    wxInitializer wx;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    pid_t editor = 0;
    std::string window;
    // The editor reads the theme from its environment as it starts.
    const char* const outer = getenv("GTK_THEME");
    const std::string outerTheme = outer ? outer : "";
    if (theme) setenv("GTK_THEME", theme, 1);
    const ::testing::AssertionResult started = StartMaximised(&editor, &window, framedLate);
    if (theme && outer) setenv("GTK_THEME", outerTheme.c_str(), 1);
    else if (theme) unsetenv("GTK_THEME");
    ASSERT_TRUE(started);
    const TGeometry toldMaximised = LeastClientSize(window);
    // The editor's own move of the restored window comes first, or it would undo a size asked for.
    ASSERT_TRUE(UnmaximiseAndWait(window));
    // The least a user meets dragging the restored window smaller is the one told all along.
    const TGeometry least = LeastClientSize(window);
    EXPECT_EQ(SizeText(least), SizeText(toldMaximised)) << "restored, and while maximised";
    for (const auto& [width, height] : {std::pair{700, 500}, std::pair{500, 400}, std::pair{900, 300}, std::pair{300, 700}}) {
      SCOPED_TRACE("asked for " + std::to_string(width) + " x " + std::to_string(height));
      const TShot before = TakeShot(mDir / "before.ppm");
      Xdotool("windowsize --sync " + window + " " + std::to_string(width) + " " + std::to_string(height));
      const int takenWidth = std::max(width, least.width), takenHeight = std::max(height, least.height);
      EXPECT_TRUE(WaitUntilPlaced(
          window, before,
          [&] {
            const TGeometry now = ClientGeometryOf(window);
            return now.width == takenWidth && now.height == takenHeight;
          },
          "take the size it allows, " + std::to_string(takenWidth) + " x " + std::to_string(takenHeight)));
      // The canvas keeps room for its view beside its scroll bar: game screen across the
      // window's middle row.
      const TGeometry client = ClientGeometryOf(window);
      const auto view = [&](const TShot& shot) {
        int seen = 0;
        for (int x = std::max(client.x, 0); x < std::min(client.x + client.width, shot.width); ++x)
          seen += IsGameBackground(shot.At(x, client.y + client.height / 2));
        return seen;
      };
      const TShot shot = WaitForShot(mDir / "small.ppm", [&](const TShot& now) { return view(now) >= 80; }, 30s);
      SavePng(shot, mDir / ("small" + std::to_string(width) + "x" + std::to_string(height) + ".png"));
      EXPECT_GE(view(shot), 80) << "the canvas's view";
      EXPECT_EQ(ToolkitCriticals(ReadFile(mDir / "editor.err"), false), std::vector<std::string>{});
    }
    const TGeometry small = ClientGeometryOf(window);
    EXPECT_GT(small.width, 300);
    EXPECT_GT(small.height, 300);
    EXPECT_EQ(SizeText(LeastClientSize(window)), SizeText(least)) << "after the sizes asked for";
    CloseAndExpectCleanExit(editor, window, "editor");

  }
  // Un-maximises the window with a double click on its title bar, as the title bar's button
  // does; false when it stays maximised.
  bool Unmaximise(const std::string& window) { return ToggleMaximised(window, false); }
  bool Maximise(const std::string& window) { return ToggleMaximised(window, true); }
  // A double click on the title bar, its two clicks stamped together by the display
  // (DoubleClick); false when the window did not become (un)maximised.
  bool ToggleMaximised(const std::string& window, bool maximised) {
    const TGeometry outer = OuterGeometryOf(window);
    const int titleBar = TitleBarHeight(window);
    if (titleBar <= 4) return false;  // the window manager draws no title bar above the window
    MovePointer(outer.x + outer.width / 2, outer.y + titleBar / 2);
    DoubleClick();
    return WaitUntil([&] { return IsMaximized(window) == maximised; }, 30s);
  }
};

TEST_F(StartWindow, UnmaximisingGivesAUsableCentredWindow) {
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartMaximised(&editor, &window));
  EXPECT_EQ(ToolkitComplaints(ReadFile(mDir / "editor.err")), std::vector<std::string>{}) << "as it starts";

  const TGeometry screen = Screen();
  const int screenWidth = screen.width, screenHeight = screen.height;
  ASSERT_TRUE(UnmaximiseAndWait(window));
  const TGeometry restored = OuterGeometryOf(window);
  SavePng(TakeShot(mDir / "restored.ppm"), mDir / "restored.png");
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

// Made smaller than its panes can be, the restored window stops at the least size they
// need: no pane or notebook is given less room than nothing.
TEST_F(StartWindow, ARestoredWindowMadeSmallStopsAtTheSizeItsPanesNeed) { ExpectToStopAtTheSizeItsPanesNeed(); }

// The same under another theme.
TEST_F(StartWindow, ARestoredWindowMadeSmallStopsAtTheSizeItsPanesNeedUnderADarkTheme) {
  ExpectToStopAtTheSizeItsPanesNeed("Adwaita:dark");
}

// A window the window manager frames only once it is on the screen (a window manager
// started late, or a busy one) learns the size of its frame late: its least size is the
// panes' still, the frame around them not taken from it.
TEST_F(StartWindow, ARestoredWindowFramedLateStopsAtTheSizeItsPanesNeed) { ExpectToStopAtTheSizeItsPanesNeed(nullptr, true); }

// A layout a user saved: the Layers pane docked under the Properties pane, the History
// pane shown on the right, the Output pane along the bottom. The Properties pane then gets
// its least height at the window's least size.
const char* const kStackedLayout =
    "APP=APP maximized=1 pos=0,0 size=900,700\n"
    "Properties=name=Properties docked=1 shown=1 dir=4 prop=100000,pos=0 x=0 y=0 w=320 h=400 fpx=0 fpy=0\n"
    "Layers=name=Particle Systems docked=1 shown=1 dir=4 prop=100000,pos=1 x=0 y=0 w=320 h=300 fpx=0 fpy=0\n"
    "History=name=History docked=1 shown=1 dir=2 prop=100000,pos=0 x=0 y=0 w=200 h=300 fpx=0 fpy=0\n"
    "Output=name=Output Window docked=1 shown=1 dir=3 prop=100000,pos=0 x=0 y=0 w=400 h=150 fpx=0 fpy=0\n";

// Whether the two shots differ inside the box.
bool DiffersIn(const TShot& a, const TShot& b, int left, int top, int right, int bottom) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = std::max(top, 0); y < std::min(bottom, a.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, a.width); ++x)
      if (a.At(x, y) != b.At(x, y)) return true;
  return false;
}

// At every size the restored window takes, down to its least size at each corner, and
// when sizes below it are asked for (which it refuses), then maximised and restored
// again, the toolkit gives every notebook and scroll bar room of at least nothing: with
// every pane shown in a user's saved layout, the Properties page scrolled and the Script
// page shown, from the first layout on.
TEST_F(StartWindow, EverySizeTheWindowTakesLaysOutWithoutAToolkitCritical) {
  RunAsOrdinaryUser();
  {
    std::ofstream config(mDir / "config" / "kestrix.conf", std::ios::app);
    config << kStackedLayout;
  }
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartMaximised(&editor, &window));
  EXPECT_EQ(ToolkitCriticals(ReadFile(mDir / "editor.err"), false), std::vector<std::string>{}) << "as it starts";
  const TGeometry toldMaximised = LeastClientSize(window);
  ASSERT_TRUE(UnmaximiseAndWait(window));
  const TGeometry least = LeastClientSize(window);
  EXPECT_EQ(SizeText(least), SizeText(toldMaximised)) << "restored, and while maximised";
  ASSERT_GT(least.width, 300);
  ASSERT_GT(least.height, 300);
  const int w = least.width, h = least.height;
  const struct {
    int width, height;
  } asked[] = {
      {w, h},           {w + 300, h},     {w, h + 300},     {w + 1, h + 1},  // the least size and its corners
      {w - 1, h},       {w, h - 1},       {w - 200, h - 200}, {300, 200},    // below it: refused
      {w + 40, h - 100}, {w - 100, h + 40}, {700, 500}, {500, 400}, {900, 300}, {760, 520}, {900, 700},
  };
  const auto resizeEverywhere = [&](const std::string& page) {
    for (const auto& size : asked) {
      SCOPED_TRACE(page + ", asked for " + std::to_string(size.width) + " x " + std::to_string(size.height));
      const TGeometry took = ResizeAndWait(window, size.width, size.height, least);
      EXPECT_EQ(took.width, std::max(size.width, w));
      EXPECT_EQ(took.height, std::max(size.height, h));
      EXPECT_EQ(ToolkitCriticals(ReadFile(mDir / "editor.err"), false), std::vector<std::string>{});
    }
  };
  // The Properties pane is at the client area's top left, below the menu and tool bars:
  // its page scrolled by the wheel over a blank part of it, then its Script tab clicked.
  const struct {
    const char* shown;
    int x, y;
    const char* buttons;
  } steps[] = {
      {"Properties page scrolled", 230, 208, "click --repeat 4 5"},
      {"Script page", 139, 175, "click 1"},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(ResizeAndWait(window, w, h, least).height, h);
    const TGeometry client = ClientGeometryOf(window);
    const TShot before = TakeShot(mDir / "before.ppm");
    const auto pageChanged = [&](const TShot& now) {
      return DiffersIn(before, now, client.x + 5, client.y + 195, client.x + 315, client.y + 350);
    };
    MovePointer(client.x + step.x, client.y + step.y, step.buttons);
    ASSERT_TRUE(pageChanged(WaitForShot(mDir / "after.ppm", pageChanged))) << step.shown;
    resizeEverywhere(step.shown);
  }

  ASSERT_EQ(ResizeAndWait(window, w, h, least).height, h);
  ASSERT_TRUE(MaximiseAndWait(window));
  EXPECT_TRUE(UnmaximiseAndWait(window));
  EXPECT_EQ(SizeText(LeastClientSize(window)), SizeText(least)) << "maximised and restored again";
  EXPECT_EQ(ToolkitCriticals(ReadFile(mDir / "editor.err"), false), std::vector<std::string>{}) << "maximised and restored";
  CloseAndExpectCleanExit(editor, window, "editor");
}

}  // namespace
