// The canvas's work on the engine's window tree, on the preview as the canvas starts it:
// the window under a point, containment, moving a window under another parent, the names
// made up for new windows, a window's outline, the grab mark, and canvas methods bound as
// window-script functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvasframe.h"
#include "canvaswindows.h"
#include "core/graphics/renderer/renderer.h"
#include "core/script/script.h"
#include "core/window/window.h"
#include "core/window/windowscript.h"
#include "previewfixture.h"

namespace {

class CanvasWindowsTest : public PreviewOnCanvasTest {
 protected:
  // A visible child of `parent` at (x, y), w x h.
  static TWindow* Child(TWindow* parent, int x, int y, int w, int h) {
    // Positions are relative to the parent, so a child at (5, 5) in a panel at (10, 10) starts at
    // (15, 15) on the screen when the preview is at (0, 0).
    auto* window = new TWindow;
    window->AddFlags(kWindowVisible);
    window->SetPosition(x, y);
    window->SetSize(w, h);
    parent->AddChild(window, false);
    return window;
  }
};

// The search goes down through the children and returns the deepest window holding the point, or
// null when the point misses the preview too.
TEST_F(CanvasWindowsTest, TheWindowUnderAPointIsTheDeepestOneOfTheTopModalWindow) {
  mPreview->SetPosition(0, 0);
  TWindow* panel = Child(mPreview, 10, 10, 100, 100);
  TWindow* button = Child(panel, 5, 5, 20, 20);
  const struct {
    int x, y;
    // Far edges are exclusive. The button is 20 wide from x = 15, so it ends at 34 and (35, 35)
    // falls to the panel; the panel covers 10 to 109, so (110, 110) falls to the preview.
    TWindow* under;
  } kCases[] = {
      {20, 20, button}, {15, 15, button}, {35, 35, panel}, {109, 109, panel},
      {110, 110, mPreview}, {0, 0, mPreview}, {319, 239, mPreview}, {320, 10, nullptr}, {-1, 5, nullptr},
  };
  for (const auto& c : kCases) EXPECT_EQ(WindowUnderPoint(*mWindows, c.x, c.y), c.under) << c.x << "," << c.y;
  mPreview->SetPosition(-100, -50);  // scrolled, as the canvas places it
  // Screen (0, 0) is now (100, 50) within the preview: inside the panel, past the button. Likewise
  // (20, 20) becomes (120, 70), beyond the panel, and (219, 189) becomes (319, 239), the preview's
  // last pixel.
  EXPECT_EQ(WindowUnderPoint(*mWindows, 0, 0), panel);
  EXPECT_EQ(WindowUnderPoint(*mWindows, 20, 20), mPreview);
  EXPECT_EQ(WindowUnderPoint(*mWindows, 219, 189), mPreview);
  EXPECT_EQ(WindowUnderPoint(*mWindows, 220, 190), nullptr);
}

TEST_F(CanvasWindowsTest, ContainmentAndMovesKeepTheTreeALoopFreeTree) {
  TWindow* a = Child(mPreview, 0, 0, 50, 50);
  TWindow* b = Child(a, 0, 0, 10, 10);
  TWindow* c = Child(mPreview, 60, 0, 50, 50);
  const struct {
    TWindow *outer, *inner;
    // A window counts as containing itself, which is what lets a move under itself be refused by
    // the same test as a move under a descendant. Null on either side gives false.
    bool contains;
  } kCases[] = {{a, b, true}, {mPreview, b, true}, {a, a, true}, {b, a, false}, {c, b, false}, {nullptr, a, false}, {a, nullptr, false}};
  for (const auto& k : kCases) EXPECT_EQ(WindowContains(k.outer, k.inner), k.contains);

  // The first argument is the window that moves, the second its new parent. A successful move
  // takes it out of the old parent's children as well as adding it to the new one's.
  ASSERT_TRUE(MoveWindowUnder(b, c));
  EXPECT_EQ(b->GetParent(), c);
  EXPECT_TRUE(a->GetChildren().empty());
  EXPECT_EQ(c->GetChildren().front(), b);
  // By now b is c's child, so putting c under b would cut both off from the preview in a loop. The
  // check of c's parent below shows that a refused move leaves the tree as it was.
  EXPECT_FALSE(MoveWindowUnder(c, b)) << "under its own child";
  EXPECT_FALSE(MoveWindowUnder(c, c)) << "under itself";
  EXPECT_FALSE(MoveWindowUnder(nullptr, c));
  EXPECT_EQ(c->GetParent(), mPreview);
  // This makes the chain c, b, a, so the containment check after it has to look further than
  // direct children.
  ASSERT_TRUE(MoveWindowUnder(a, b));
  EXPECT_TRUE(WindowContains(c, a));
}

TEST(WindowNamer, NamesCountInHexadecimalBetweenXAnd4d) {
  TWindowNamer namer;
  std::string names[17];
  // The count starts at 1, so names[i] carries i + 1 in lower-case hexadecimal: names[9] is 10,
  // written xa4d, and names[15] is 16, written x104d.
  for (std::string& name : names) name = namer.Next();
  EXPECT_EQ(names[0], "x14d");
  EXPECT_EQ(names[8], "x94d");
  EXPECT_EQ(names[9], "xa4d");
  EXPECT_EQ(names[15], "x104d");
  EXPECT_EQ(names[16], "x114d");
  EXPECT_EQ(TWindowNamer().Next(), "x14d") << "each namer counts on its own";
}

TEST_F(CanvasWindowsTest, AnOutlineIsOnePixelWideAndClippedToTheGameScreen) {
  const struct {
    int x, y, w, h;
    // The outline lies on the window's own outermost pixels: 30 wide at x = 10 gives columns 10
    // and 39, while 9 and 40 stay untouched. A window from 300 to 349 is cut at 319, and its right
    // side is drawn there.
    std::vector<std::pair<int, int>> on, off;  // pixels of the outline, pixels left alone
  } kCases[] = {
      {10, 20, 30, 40, {{10, 20}, {39, 20}, {10, 59}, {39, 59}, {25, 20}, {10, 40}}, {{11, 21}, {38, 58}, {40, 20}, {10, 60}, {9, 20}}},
      // Partly off the screen: the outline closes along the screen's edges.
      {300, 200, 50, 100, {{300, 200}, {319, 200}, {319, 239}, {300, 239}}, {{318, 201}, {299, 200}}},
      {-10, -10, 20, 20, {{0, 0}, {9, 0}, {0, 9}, {9, 9}}, {{5, 5}, {10, 10}}},
      {400, 10, 10, 10, {}, {{319, 10}, {319, 19}}},  // wholly off the screen
  };
  const u32 kRed = 0xFF0000;
  // With the preview at the origin, a child's position is also its screen position, so the table
  // can be read as pixels.
  mPreview->SetPosition(0, 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    TWindow* window = Child(mPreview, c.x, c.y, c.w, c.h);
    TRenderer* renderer = TRenderer::GetInstance();
    ASSERT_TRUE(renderer->BeginDraw(false));
    // Repainting the whole screen wipes the previous case's outline, which would otherwise show up
    // among the pixels expected to be left alone.
    renderer->DrawRect(TRect(0, 0, 320, 240), TColor(0, 0, 0.5f, 1), TTextureRef());
    DrawWindowOutline(*window, 320, 240, TColor(1, 0, 0, 1));
    renderer->EndDraw(false);
    // The ground colour is read back from the screen, so the checks don't depend on how a blue of
    // 0.5 is rounded to a byte.
    const u32 kBlue = Pixel(160, 230);  // the ground, which no outline touches
    ASSERT_NE(kBlue, kRed);
    for (const auto& [x, y] : c.on) EXPECT_EQ(Pixel(x, y), kRed) << x << "," << y;
    for (const auto& [x, y] : c.off) EXPECT_EQ(Pixel(x, y), kBlue) << x << "," << y;
    // Detach before deleting, or the preview would keep a pointer to a freed window. RemoveChild
    // leaves the deletion to the caller.
    mPreview->RemoveChild(window);
    delete window;
  }
  DrawWindowOutline(*mPreview, 320, 240, TColor(1, 0, 0, 1));  // outside a frame: nothing, no failure
}

TEST(GrabMark, TheHandleAndTheHitAreaAreSquaresCentredOnThePoint) {
  const struct {
    TPoint point;
    // Rectangles are left, top, right, bottom, with the last two exclusive. The handle reaches 2
    // pixels each way, so x = 10 gives 8 to 13, 5 wide; the hit area reaches 4, giving 6 to 15, 9
    // wide.
    TRect handle, hit;
  } kCases[] = {
      {{10, 20}, {8, 18, 13, 23}, {6, 16, 15, 25}},
      {{0, 0}, {-2, -2, 3, 3}, {-4, -4, 5, 5}},
  };
  TGrabMark mark;
  for (const auto& c : kCases) {
    mark.Set(c.point);
    EXPECT_EQ(mark.GetPoint().x, c.point.x);
    EXPECT_EQ(mark.GetPoint().y, c.point.y);
    EXPECT_TRUE(mark.GetHandle() == c.handle) << c.point.x;
    EXPECT_TRUE(mark.GetHitArea() == c.hit) << c.point.x;
  }
}

// A stand-in for the canvas: a method that reports what it was called with.
struct TCallee {
  // Follows Lua's calling convention: arguments sit at stack indices 1 to count, and the returned
  // 1 says that one value, the name, was pushed as the result.
  int Report(lua_State* L) {
    const int count = lua_gettop(L);
    std::string seen;
    // lua_isstring also accepts numbers, so the argument 2 is noted as "2"; a value of another
    // type, such as nil or a table, is noted as "?".
    for (int i = 1; i <= count; ++i) seen += std::string(i > 1 ? "," : "") + (lua_isstring(L, i) ? lua_tostring(L, i) : "?");
    calls.push_back(seen);
    lua_pushstring(L, name.c_str());
    return 1;
  }
  std::string name;
  std::vector<std::string> calls;
};

TEST_F(CanvasWindowsTest, ACanvasMethodBoundAsAScriptFunctionGetsItsValuesAfterTheArguments) {
  lua_State* L = mWindows->GetScript()->GetState();
  TCallee callee{"me", {}};
  // The binding refers to this callee by its address, so the object must be alive whenever a
  // script calls the function.
  ASSERT_TRUE(BindScriptMethod(L, "OpenPanel", &callee, &TCallee::Report, {"panel", "7"}));
  ASSERT_TRUE(BindScriptMethod(L, "Plain", &callee, &TCallee::Report));
  mWindows->GetScript()->DoLuaString("gA = OpenPanel(\"x\", 2)\ngB = Plain()\nOpenPanel()");
  // One entry per call, in script order. Bound values follow whatever the script passed, so with
  // no arguments they come first, and Plain, bound without values, sees an empty list.
  EXPECT_EQ(callee.calls, (std::vector<std::string>{"x,2,panel,7", "", "panel,7"}));
  lua_getglobal(L, "gA");
  EXPECT_STREQ(lua_tostring(L, -1), "me");
  lua_pop(L, 1);
  // One value over the limit makes the binding fail as a whole, leaving the global nil; exactly
  // kMaxBoundValues, tried below, is accepted and all of them arrive.
  EXPECT_FALSE(BindScriptMethod(L, "TooMany", &callee, &TCallee::Report, std::vector<std::string>(kMaxBoundValues + 1, "v")));
  lua_getglobal(L, "TooMany");
  EXPECT_TRUE(lua_isnil(L, -1)) << "nothing is bound";
  lua_pop(L, 1);
  EXPECT_TRUE(BindScriptMethod(L, "Most", &callee, &TCallee::Report, std::vector<std::string>(kMaxBoundValues, "v")));
  mWindows->GetScript()->DoLuaString("Most()");
  std::string all;
  for (int i = 0; i < kMaxBoundValues; ++i) all += i ? ",v" : "v";
  EXPECT_EQ(callee.calls.back(), all);
}

}  // namespace
