// The window system in a real platform: the platform makes its window manager, window
// script and screen through the installed window-system seam, and a window tree drawn by
// the manager goes through the renderer and the display handler on the software device
// into a frame that is checked by pixel and saved as a PNG.
#include "windowframefixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/files/filemap.h"

#include "core/graphics/renderer/quadbuilder.h"
#include "core/graphics/renderer/renderer.h"
#include "core/window/screen.h"
#include "core/window/windowscript.h"
#include "core/window/windowstyle.h"
#include "core/files/stringtable.h"
#include "core/window/flashhost.h"
#include "fakeflashcontrol.h"
#include "core/script/luastackguard.h"
#include "core/window/windowhost.h"
#include "core/window/windowsystemseams.h"
#include "platform/ddraw/d3d_test_config.h"
#include "platform/ddraw/d3dx_test_config.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/win32/processapi_test_config.h"
#include "platform/win32/shellapi_test_config.h"
#include "platform/win32/timeapi_test_config.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/platformdata.h"
#include "win/shell/windowsystemseam.h"

namespace fs = std::filesystem;

namespace {

// The frame tests set the display mode to this size because ReadBackBuffer() copies exactly this
// many pixels and Pixel() uses the same width as its row length. A different mode would make the
// probe coordinates meaningless.
constexpr i32 kWidth = kFrameWidth, kHeight = kFrameHeight;

// A window that fills itself with one colour: a quad in its own coordinates, which the
// viewport the window tree pushed places on the screen.
class TFillWindow : public TWindow {
 public:
  // The rectangle is left, top, right, bottom in the parent's coordinates. TRect(10, 10, 60, 50)
  // becomes position 10,10 and size 50 x 40.
  TFillWindow(const TRect& rect, const TColor& colour) : mColour(colour) {
    SetPosition(rect.left, rect.top);
    SetSize(rect.GetWidth(), rect.GetHeight());
  }
  void Draw() override {
    const f32 w = f32(GetWidth()), h = f32(GetHeight());
    TVec2 corners[4] = {TVec2(0, 0), TVec2(w, 0), TVec2(w, h), TVec2(0, h)};
    const TVec2 uv[2] = {TVec2(0, 0), TVec2(1, 1)};
    TVertex quad[4];
    BuildQuadVertices(TVec2(0, 0), quad, corners, uv, TMat3(), 1.0f, mColour);
    // The scope is a named local so that it lasts until Draw() returns and therefore covers the
    // draw call below.
    TBegin2dScope scope;
    TRenderer* renderer = TRenderer::GetInstance();
    // The renderer is one shared instance, so the texture and blend mode are set before drawing
    // rather than taken over from the window drawn before. With an empty texture reference, the
    // pixels get the plain vertex colour that the probes compare.
    renderer->SetTexture(TTextureRef());
    renderer->SetBlendMode(0);
    renderer->DrawVertices(6, TVertexSet(quad, 4));  // a triangle fan
  }
  void SetColour(const TColor& colour) { mColour = colour; }
  // Returning true reports the press as handled. The point arrives in this window's own
  // coordinates and is kept so that a test can check the conversion.
  bool OnMouseDown(const TPoint& point) override {
    mPresses.push_back(point);
    return true;
  }
  std::vector<TPoint> mPresses;

 private:
  TColor mColour;
};

// A fill window a script creates: its colour comes from the table's "color".
class TScriptFill : public TFillWindow {
 public:
  // A creator takes no arguments, so the window starts with an empty rectangle and a default
  // colour. The style table supplies both afterwards.
  TScriptFill() : TFillWindow(TRect(), TColor()) {}
  // This function is creator and class identity in one: its address is what IsA() compares, and
  // calling it makes a new window that the caller takes over.
  static TWindow* ClassId() { return new TScriptFill; }
  static TWindowClassId GetClassId() { return &TScriptFill::ClassId; }
  // The own id is tested first and then the base class is asked, so a cast to TScriptFill or to
  // any class above it succeeds.
  bool IsA(TWindowClassId id) const override { return id == &TScriptFill::ClassId || TFillWindow::IsA(id); }
  // The base class reads its part of the style first. A table without "color" gives an opaque
  // white window.
  void Init(TWindowStyle& style) override {
    TFillWindow::Init(style);
    SetColour(style.GetColor("color", TColor(1, 1, 1, 1)));
  }
};


TEST_F(WindowFrameTest, PlatformMakesTheWindowSystemThroughItsSeam) {
  TWindowManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(TWindowManager::GetInstance(), manager);
  TWindowScript* script = manager->GetScript();
  ASSERT_NE(script, nullptr);
  EXPECT_TRUE(mPlatform->GetTaskList()->Contains(script)) << "the script runs as a platform task";
  TWindowSystemSeam& seam = GetWindowSystemSeam();
  // SetUp() makes the platform and its manager but sets no display mode, and the screen is made
  // only when a mode is set.
  EXPECT_FALSE(seam.HasScreen(manager));
  // The swap returns the value held before the call: false at first, then the true just stored.
  // The second call also puts the flag back to false.
  EXPECT_FALSE(seam.SwapScriptFlag(manager, true));
  EXPECT_TRUE(seam.SwapScriptFlag(manager, false));

  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  ASSERT_TRUE(seam.HasScreen(manager));
  TModalWindow* screen = manager->GetScreen();
  EXPECT_STREQ(screen->GetName().CStr(), "_screen_");
  EXPECT_EQ(manager->GetTopModal(), screen);
  TRect rect;
  ASSERT_TRUE(seam.GetScreenRect(manager, &rect));
  EXPECT_EQ(rect, TRect(0, 0, kWidth, kHeight));
  // Setting the same mode again must keep the existing screen, since windows and callers may hold
  // its pointer.
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  EXPECT_EQ(manager->GetScreen(), screen) << "made once";

  // With no movie playing, the answer follows the manager's suspended state, which is switched on
  // and off here by hand.
  EXPECT_FALSE(seam.IsMovieWindowShown(manager));
  manager->SetSuspended(true);
  EXPECT_TRUE(seam.IsMovieWindowShown(manager));
  manager->SetSuspended(false);
  manager->SetMouseBlocked(true);
  EXPECT_TRUE(seam.IsMouseDisabled(manager));
  seam.StopMovieOnClose(manager);
  seam.SetDirty(manager);
  EXPECT_TRUE(manager->IsDirty());
}

// Links, the clipboard and the cursor the window system asks for are the platform's own:
// the script's "StringToClipboard", a dialog's link and a movie's cursor reach them.
TEST_F(WindowFrameTest, WindowSystemsLinksClipboardAndCursorAreThePlatforms) {
  std::vector<std::vector<std::string>> spawned;
  // The spawner records the argument list in place of starting a process. It captures a local by
  // reference, so it has to be removed before the test returns.
  QoShellSetSpawner([&](const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return true;
  });
  TWindowHost& host = GetWindowHost();
  host.OpenUrl("https://example.org/a");
  host.OpenUrl("mailto:someone@example.org");
  // None of these may reach the spawner: two other schemes, a link with a line break in it, an
  // empty one and a null pointer. The comparison below therefore expects just the two links opened
  // before them.
  const char* const refusedLinks[] = {"file:///etc/passwd", "javascript:alert(1)", "https://x\n/y", "", nullptr};
  for (const char* refused : refusedLinks)
    host.OpenUrl(refused);
  EXPECT_EQ(spawned, std::vector<std::vector<std::string>>(
                         {{"xdg-open", "https://example.org/a"}, {"xdg-open", "mailto:someone@example.org"}}));
  QoShellSetSpawner(nullptr);

  TWindowScript* script = Manager()->GetScript();
  // tostring() turns the script function's result into text, so that GetString() can read it back
  // as "true".
  script->DoLuaString("gCopied = tostring(StringToClipboard('copied text'))");
  EXPECT_STREQ(script->GetString("gCopied").CStr(), "true");
  EXPECT_STREQ(mPlatform->GetClipboardText().CStr(), "copied text");

  EXPECT_TRUE(host.IsCursorShown());
  // Host and platform share one visibility state. It is changed through the host and read in the
  // platform's data, then changed through the platform and read through the host.
  host.ShowCursor(false);
  EXPECT_FALSE(mPlatform->GetData()->mCursorVisible);
  EXPECT_FALSE(host.IsCursorShown());
  mPlatform->ShowCursor(true);
  EXPECT_TRUE(host.IsCursorShown());
}

TEST_F(WindowFrameTest, WindowTreeIsDrawnIntoTheFrame) {
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  ASSERT_TRUE(TDXDisplayHandler::GetInstance() && TDXDisplayHandler::GetInstance()->IsReady());
  TWindowManager* manager = Manager();
  TScreen* screen = WindowCast<TScreen>(manager->GetScreen());
  ASSERT_NE(screen, nullptr);
  // With the fill on, the screen paints its background even though a dialog lies above it. Without
  // it a covered screen does not clear the frame, and the probes outside the dialog would have no
  // known colour.
  screen->SetFill(true, TColor(0, 0.5f, 0.5f, 1));  // the editor's teal under every window

  TModalWindow* dialog = new TModalWindow;
  dialog->SetPosition(40, 30);
  dialog->SetSize(200, 150);
  manager->PushModal(dialog);
  // Later children are drawn over earlier ones, so the backdrop has to be added first. The test
  // deletes none of these windows, as they belong to the window tree once added.
  dialog->AddChild(new TFillWindow(TRect(0, 0, 200, 150), TColor(0.25f, 0.25f, 0.25f, 1)), false);
  TFillWindow* red = new TFillWindow(TRect(10, 10, 60, 50), TColor(1, 0, 0, 1));
  dialog->AddChild(red, false);
  // Green and red overlap from 30,20 to 60,50 in the dialog. The probe at 75,55 is dialog point
  // 35,25, inside that overlap, and so shows which of the two is in front.
  dialog->AddChild(new TFillWindow(TRect(30, 20, 80, 60), TColor(0, 1, 0, 1)), false);  // in front of red
  // The dialog is 200 x 150, so of this 50 x 50 box only 180..200 by 130..150 can be seen. That
  // leaves the 20 x 20 blue pixels counted further down.
  dialog->AddChild(new TFillWindow(TRect(180, 130, 230, 180), TColor(0, 0, 1, 1)), false);  // crosses the edge
  TFillWindow* hidden = new TFillWindow(TRect(110, 70, 150, 110), TColor(1, 1, 0, 1));
  dialog->AddChild(hidden, false);
  hidden->SetFlags(hidden->GetFlags() & ~kWindowVisible);

  // The clock is manual and stands still until moved. 100 ms is beyond the 12 ms a foreground
  // window waits between frames but not the 200 ms of a background one, so this relies on SetUp()
  // having put the window in the foreground.
  QoTimeAdvance(100);
  Send(kEventRedraw);
  EXPECT_FALSE(manager->IsDirty()) << "the frame was drawn";
  // Pixel(), SaveFrame() and the count of blue pixels work on the copy made here, so it has to
  // follow the redraw.
  ReadBackBuffer();
  EXPECT_TRUE(SaveFrame("window-frame.png"));

  struct TProbe {
    i32 x, y;
    u32 want;
    const char* what;
  };
  // Probes are in screen coordinates, 40,30 more than those of the dialog. For example 245,170 is
  // dialog point 205,140: inside the blue box's own rectangle but past the dialog's right edge at
  // 200.
  const TProbe probes[] = {
      {5, 5, 0x007F7F, "screen fill"},           {300, 220, 0x007F7F, "screen fill, far corner"},
      {45, 35, 0x3F3F3F, "dialog backdrop"},     {55, 45, 0xFF0000, "red box"},
      {75, 55, 0x00FF00, "green box over red"},  {115, 85, 0x00FF00, "green box"},
      {230, 170, 0x0000FF, "blue box inside"},   {245, 170, 0x007F7F, "blue box clipped at the dialog"},
      {230, 185, 0x007F7F, "below the dialog"},  {170, 120, 0x3F3F3F, "hidden box not drawn"},
  };
  for (const TProbe& p : probes) {
    const u32 got = Pixel(p.x, p.y);
    // One step of tolerance per channel allows for rounding: 0.25 of 255 is 63.75 and 0.5 is
    // 127.5, and either may end up one step higher or lower.
    EXPECT_TRUE(NearColour(got, p.want)) << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got;
  }
  // Exactly the blue box's visible part is blue.
  i32 blue = 0;
  for (u32 p : mFrame) blue += p == 0x0000FF;
  EXPECT_EQ(blue, 20 * 20);

  // Input through the same manager: a press on the red box reaches it in its own coordinates.
  Send(kEventMouseDown, 55, 45);
  // This is an ASSERT because the next line reads the first element. The expected 5,5 is 55,45
  // less the dialog's 40,30 and the box's 10,10.
  ASSERT_EQ(red->mPresses.size(), 1u);
  EXPECT_EQ(red->mPresses[0], TPoint(5, 5));
}

// A window that fills a rectangle of its own coordinates through the renderer's DrawRect.
class TRectWindow : public TWindow {
 public:
  explicit TRectWindow(const TRect& fill) : mFill(fill) {}
  void Draw() override { TRenderer::GetInstance()->DrawRect(mFill, TColor(1, 0, 0, 1), TTextureRef()); }

 private:
  TRect mFill;
};

// The dialog's 40,30 and the window's 20,20 put the square at 60,50 on the screen. If DrawRect
// added the window's position as well as the viewport, the square would land somewhere else.
TEST_F(WindowFrameTest, RectInsideAFrameIsPlacedByTheViewportOnce) {
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  TWindowManager* manager = Manager();
  TModalWindow* dialog = new TModalWindow;
  dialog->SetPosition(40, 30);
  dialog->SetSize(200, 150);
  manager->PushModal(dialog);
  TRectWindow* window = new TRectWindow(TRect(0, 0, 10, 10));
  window->SetPosition(20, 20);
  // The window is larger than the 10 x 10 square it paints, so clipping cannot hide a part of it
  // when it is placed correctly.
  window->SetSize(50, 50);
  dialog->AddChild(window, false);
  QoTimeAdvance(100);
  Send(kEventRedraw);
  ReadBackBuffer();
  // The minimums start at the frame's size. If nothing red is drawn they stay at 320 and 240 and
  // the checks fail instead of passing by chance.
  i32 red = 0, minX = kWidth, minY = kHeight;
  for (i32 y = 0; y < kHeight; ++y)
    for (i32 x = 0; x < kWidth; ++x)
      if (Pixel(x, y) == 0xFF0000) {
        ++red;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
      }
  EXPECT_EQ(red, 100);
  EXPECT_EQ(minX, 60) << "the window's left edge on the screen";
  EXPECT_EQ(minY, 50);
}

// The editor's start-up: the support library by its file name, then a style script of the
// game, in the platform's own window script.
TEST_F(WindowFrameTest, SupportLibraryAndAStyleScriptRunInThePlatformsWindowScript) {
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  TWindowScript* script = Manager()->GetScript();
  lua_State* L = script->GetState();
  // The alert function collects messages for the check at the end. The type of Color is noted
  // before Color and kCenter are cleared, so that their later values can come only from running
  // the library again.
  script->DoLuaString("gAlerts = '' function _ALERT(m) gAlerts = gAlerts .. m end "
                      "gSupportBefore = type(Color) Color = nil kCenter = nil");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the folder is mounted and the script is run.
  std::ofstream(mRoot + "/game/assets/style.lua")
      << "gDefaultStyle = { font = 'sans', color = Color(255, 255, 255), align = kPushButtonAlignment }\n"
         "gDialogStyle = { parent = gDefaultStyle, background = FColor(0.1, 0.2, 0.3) }\n"
         "SetDefaultStyle(gDialogStyle)\n"
         "gStyleFont = GetTag({}, 'font')\n"
         "if MakingDialog then MakingDialog() end\n";
  MountFolder((mRoot + "/game/assets").c_str(), ".");
  {
    // The editor's own script function.
    TLuaStackGuard guard(L);
    // The lambda captures nothing, which lets it convert to a plain C function for Lua. It returns
    // 0 because it leaves no results for the script.
    lua_pushcclosure(L, [](lua_State* state) -> int {
      lua_pushboolean(state, 1);
      lua_setglobal(state, "gMakingDialogCalled");
      return 0;
    }, 0);
    lua_setglobal(L, "MakingDialog");
  }
  // The library has to run before the style script, which uses its Color, FColor, SetDefaultStyle
  // and GetTag.
  EXPECT_TRUE(script->RunScript("luasupport.lua")) << "the engine's copy is found by name";
  EXPECT_TRUE(script->RunScript("style.lua"));
  EXPECT_STREQ(script->GetString("gSupportBefore").CStr(), "function") << "the library ran at construction";
  EXPECT_EQ(script->GetNumber("kCenter"), 80000);
  // The lookup starts with an empty table and goes on to the default style. That is gDialogStyle,
  // which has no font, so the value comes from its parent gDefaultStyle.
  EXPECT_STREQ(script->GetString("gStyleFont").CStr(), "sans");
  EXPECT_STREQ(script->GetString("gAlerts").CStr(), "");
  TLuaStackGuard guard(L);
  lua_getglobal(L, "gMakingDialogCalled");
  EXPECT_TRUE(lua_toboolean(L, -1));
}

TEST_F(WindowFrameTest, AScriptBuiltWindowTreeIsDrawnIntoTheFrame) {
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  TWindowManager* manager = Manager();
  TScreen* screen = WindowCast<TScreen>(manager->GetScreen());
  ASSERT_NE(screen, nullptr);
  screen->SetFill(true, TColor(0, 0, 0, 1));
  TWindowScript* script = manager->GetScript();
  // The class must be registered before the script runs, because the dialog table below calls Fill
  // by this name.
  script->RegisterWindowClass("Fill", &TScriptFill::ClassId);
  // PushModal comes first so that MakeDialog has a modal window to build in. Centring blue in the
  // panel gives (200 - 40) / 2 = 80 and (150 - 20) / 2 = 65, which is 120,95 to 160,115 on the
  // screen.
  script->DoLuaString("gAlerts = '' function _ALERT(m) gAlerts = gAlerts .. m end "
                      "PushModal('scripted') "
                      "MakeDialog { Window { name='panel', x=40, y=30, w=200, h=150,"
                      "  Fill { name='back', w=200, h=150, color=Color(64, 64, 64) },"
                      "  Fill { name='red', x=10, y=10, w=50, h=40, color=FColor(1, 0, 0) },"
                      "  Fill { name='blue', x=kCenter, y=kCenter, w=40, h=20, color=Color(0, 0, 255) },"
                      "  Group { Fill { name='hidden', x=150, y=100, w=20, h=20, color=Color(255, 255, 0) } } } }"
                      "EnableWindow('hidden', false)");
  // A script error is reported here with its text, before it can show up as a missing window or a
  // wrong pixel.
  EXPECT_STREQ(script->GetString("gAlerts").CStr(), "");
  TWindow* panel = manager->GetTopModal()->FindWindowByName("panel", 1);
  ASSERT_NE(panel, nullptr);
  // The cast succeeds only if the script's Fill went through the registered creator, not if it
  // made a plain window.
  ASSERT_NE(WindowCast<TScriptFill>(panel->FindWindowByName("blue", 1)), nullptr);

  QoTimeAdvance(100);
  Send(kEventRedraw);
  ReadBackBuffer();
  EXPECT_TRUE(SaveFrame("window-script-frame.png"));
  struct TProbe {
    i32 x, y;
    u32 want;
    const char* what;
  };
  const TProbe probes[] = {
      {5, 5, 0x000000, "screen"},          {45, 35, 0x404040, "panel backdrop"}, {55, 45, 0xFF0000, "red"},
      {140, 105, 0x0000FF, "blue, centred"}, {195, 165, 0x404040, "hidden not drawn"},
      {245, 185, 0x000000, "outside the panel"},
  };
  // Exact comparison works here, unlike in the test above, because the script's colours are whole
  // channel values: 64 is 0x40 and the others are 0 or 255.
  for (const TProbe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
  i32 blue = 0;
  for (u32 p : mFrame) blue += p == 0x0000FF;
  EXPECT_EQ(blue, 40 * 20);
}

// The platform's string table reaches scripts through "_GetString" and movies through
// their text variables and "FLASH_" labels.
TEST_F(WindowFrameTest, StringTableTextsReachScriptsAndMovies) {
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  // Builds one spreadsheet row with two text cells, the label first and its text second.
  auto row = [](const std::string& label, const std::string& text) {
    return "<Row><Cell><Data ss:Type=\"String\">" + label + "</Data></Cell><Cell><Data ss:Type=\"String\">" +
           text + "</Data></Cell></Row>\n";
  };
  const std::string rows = row("greeting", "Hello") + row("FLASH_TITLE", "Welcome") + row("caption", "Cap");
  mPlatform->GetStringTable()->AddRows(rows.data(), static_cast<i32>(rows.size()));
  TWindowScript* script = Manager()->GetScript();
  // A plain label is looked up in the table. A leading # asks for the rest as it stands, so
  // '#greeting' gives "greeting" and not "Hello".
  script->DoLuaString("gText = GetString('greeting', 'you') gLiteral = GetString('#greeting')");
  EXPECT_STREQ(script->GetString("gText").CStr(), "Hello");
  EXPECT_STREQ(script->GetString("gLiteral").CStr(), "greeting");

  // The file only has to exist. Its content is no real movie, because the fake control takes the
  // place of a player.
  std::ofstream(mRoot + "/game/assets/intro.swf") << "movie";
  const fs::path old = fs::current_path();
  // The working directory belongs to the whole process, so the old one is kept and put back before
  // the test ends.
  fs::current_path(mRoot + "/game");
  TFakeFactory factory;
  // The fake movie names "caption" as a text variable, which is filled from the row of that label.
  // TITLE needs no such entry: it comes from the "FLASH_TITLE" row with its prefix removed.
  factory.mSetup.textVarNames = "caption;";
  SetFlashControlFactory(&factory);
  TakeLog();
  {
    // The host lives in its own block so that it is destroyed while the factory is still
    // installed. Its end also lifts the suspension that Start() put on the manager.
    TFlashHost host("intro.swf");
    EXPECT_TRUE(host.Start(false, true, false));
    EXPECT_TRUE(Manager()->IsSuspended());
  }
  SetFlashControlFactory(nullptr);
  fs::current_path(old);
  const std::vector<std::string> set = Filter(TakeLog(), "call SetVariable");
  EXPECT_EQ(set, (std::vector<std::string>{"call SetVariable caption=Cap", "call SetVariable TITLE=Welcome"}));
  EXPECT_FALSE(Manager()->IsSuspended());
}

}  // namespace
