// Layout from style tables with the relative-coordinate rules.
#include "core/script/luatable.h"
#include "core/window/windowlayout.h"
#include "windowfixture.h"

namespace {

class WindowLayoutTest : public TWindowTest {
 protected:
  // Lays out a new child of an 800 x 600 parent (or of no parent) from the style text.
  std::string LayOut(const std::string& style, bool withParent = true, TRect start = TRect()) {
    TWindow parent;
    parent.SetSize(800, 600);
    TWindow* child = new TWindow;
    child->SetPosition(start.left, start.top);
    child->SetSize(start.GetWidth(), start.GetHeight());
    if (withParent) parent.AddChild(child, false);
    TLuaTable* table = Table(style);
    {
      TWindowStyle view(table);
      child->Layout(view);
    }
    delete table;
    const std::string out = Str(child->GetRect());
    if (!withParent) delete child;
    return out;
  }
};

TEST_F(WindowLayoutTest, RelativeCoordinatesTable) {
  struct TCase {
    const char* style;
    const char* want;  // left, top, right, bottom
  };
  const TCase cases[] = {
      {"{x=10, y=20, w=100, h=50}", "10,20,110,70"},
      {"{x=80000, y=80000, w=100, h=50}", "350,275,450,325"},              // centred
      {"{x=80010, y=79990, w=100, h=50}", "360,265,460,315"},              // centre plus offset
      {"{x=159990, y=160000, w=100, h=50}", "790,600,890,650"},            // from the far edge
      {"{x=-110, y=-60, w=100, h=50}", "690,540,790,590"},                 // negative: back from the far edge
      {"{x=790, y=0, w=100, h=50, align=2}", "690,0,790,50"},              // right edge on x
      {"{x=400, y=300, w=100, h=50, align=5}", "350,275,450,325"},         // centred on the point
      {"{x=400, y=300, w=100, h=50, align=8}", "400,250,500,300"},         // bottom edge on y
      {"{x=-110, y=0, w=100, h=50, align=0}", "-110,0,-10,50"},            // explicit align keeps negatives
      {"{x=10, y=10, w=159980, h=159990}", "10,10,780,590"},               // stretched to 20 and 10 before the edges
      {"{x=300, y=200, w=-100, h=-50}", "200,150,300,200"},                // negative size extends left/up
      {"{x=80000, y=0, w=0, h=50}", "0,0,0,0"},                            // centred without size: unplaced
      {"{w=30, h=40}", "0,0,30,40"},
  };
  for (const TCase& c : cases) EXPECT_EQ(LayOut(c.style), c.want) << c.style;
}

TEST_F(WindowLayoutTest, AWindowAlreadyPlacedKeepsPositionAndSize) {
  EXPECT_EQ(LayOut("{x=10, y=20, w=100, h=50}", true, TRect(5, 6, 15, 16)), "5,6,15,16");
  EXPECT_EQ(LayOut("{x=10, y=20, w=100, h=50}", true, TRect(0, 6, 0, 16)), "10,6,110,16")
      << "a zero left and width are taken from the style";
}

TEST_F(WindowLayoutTest, RelativeCoordinatesWaitForAParentWithASize) {
  TWindow parent;  // no size yet
  TWindow* child = new TWindow;
  parent.AddChild(child, false);
  TLuaTable* table = Table("{x=80000, y=10, w=100, h=20}");
  {
    TWindowStyle view(table);
    child->Layout(view);
    EXPECT_EQ(Str(child->GetRect()), "0,0,0,0");
    parent.SetSize(200, 100);
    child->Layout(view);
    EXPECT_EQ(Str(child->GetRect()), "50,10,150,30");
  }
  delete table;
}

TEST_F(WindowLayoutTest, WithoutAParentPositionsAreTakenAsGiven) {
  EXPECT_EQ(LayOut("{x=-110, y=80000, w=100, h=50}", false), "-110,80000,-10,80050");
}

TEST_F(WindowLayoutTest, ResolveCoordinateTable) {
  struct TCase {
    i32 p, s, extent;
    bool alignGiven;
    i32 want;
  };
  const TCase cases[] = {
      {106667, 10, 800, false, 106667 - 160000 + 800},
      {106666, 10, 800, false, 400 - 5 + 26666},
      {40001, 10, 800, false, 400 - 5 + 40001 - 80000},
      {40000, 10, 800, false, 40000},
      {-1, 10, 800, false, 799},
      {-1, 10, 800, true, -1},
      {80000, 11, 801, false, 400 - 5},  // halves truncate
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ResolveCoordinate(c.p, c.s, c.extent, c.alignGiven), c.want) << c.p << " " << c.s << " " << c.extent;
}

TEST_F(WindowLayoutTest, InitTakesTheNameAndPostCreateFitsToChildren) {
  TWindow window;
  TLuaTable* table = Table("{name='panel', x=5, y=6, fit=true}");
  {
    TWindowStyle view(table);
    window.Init(view);
    EXPECT_EQ(std::string(window.GetName().CStr()), "panel");
    AddProbe(&window, "child", TRect(0, 0, 70, 30));
    window.PostCreate(view);
  }
  delete table;
  EXPECT_EQ(Str(window.GetRect()), "5,6,75,36");
}

}  // namespace
