// The cross-promotion window: laid out by a script, filled from its XML file.
#include "core/window/xsellwindow.h"
#include "scriptfixture.h"

namespace {

class XSellTest : public TScriptTest {
 protected:
  // A screen script with the window at the origin, descriptions 1 to 8 and link buttons
  // 1 to 8 (button 2 given centre point 300,80), a site button and a logo.
  void Build(const std::string& extra = "") {
    // The widget types must be registered before the script below names them. The extra text is
    // pasted in straight after h=600, so it has to start with a comma.
    RegisterFakeWidgets();
    std::string children;
    for (int n = 1; n <= 8; ++n) {
      children += "Text { name='descrip" + std::to_string(n) + "', y=" + std::to_string(n * 30) + ", w=200, h=20 },";
      const int x = n == 2 ? 300 : 400;
      children += "Button { name='xsellbutton" + std::to_string(n) + "', x=" + std::to_string(x) +
                  ", y=80, w=100, h=40 },";
    }
    Run("MakeDialog { XSellWindow { name='xsell', w=800, h=600" + extra + ", " + children +
        "  Button { name='gamesite', x=700, y=500, w=60, h=20 }, Window { name='sitelogo', x=100, y=500, w=40, h=40 },"
        "  Text { name='centertext1', w=10, h=10 }, Text { name='centertext2', w=10, h=10 } } }");
    mWindow = WindowCast<TXSellWindow>(mScreen->FindWindowByName("xsell", 1));
    ASSERT_NE(mWindow, nullptr);
  }
  // A missing or wrong widget gives "(none)", so a failed comparison shows what happened instead
  // of crashing.
  std::string Label(const std::string& name) {
    TFakeText* text = WindowCast<TFakeText>(mWindow->FindWindowByName(name.c_str(), -1));
    return text ? text->mLabel.CStr() : "(none)";
  }
  // Tests the widget's own bit, not its parents', and the name must exist in the window.
  bool Shown(const std::string& name) {
    return (mWindow->FindWindowByName(name.c_str(), -1)->GetFlags() & kWindowVisible) != 0;
  }
  TXSellWindow* mWindow = nullptr;
};

// Games are numbered by their gameinfo elements alone: the <other/> between the second and third
// takes no number, so the last one fills slot 3 and slots 4 to 8 are hidden.
TEST_F(XSellTest, SetupFillsTextsAndLinksFromTheFile) {
  WriteAsset("xsell/xsell.xml",
             "<xsell>"
             "<gameinfo description=\"First game\" linktext=\"Play now\" link=\"https://one.example\"/>"
             "<gameinfo description=\"Second game\" link=\"https://two.example\"/>"
             "<other/>"
             "<gameinfo description=\"Third\" linktext=\"x\" link=\"https://three.example\"/>"
             "<sitelink link=\"https://site.example\"/>"
             "<centertext text1=\"Left\" text2=\"Right\"/>"
             "</xsell>");
  Build();
  EXPECT_STREQ(mWindow->GetConfigFile().CStr(), "xsell/xsell.xml");
  Run("SetupXSell()");
  // The link text is appended as an anchor whose id is the name of the matching button.
  EXPECT_EQ(Label("descrip1"),
            "First game <u><font color=\"003cff\"><a id='xsellbutton1'>Play now</a></font></u>");
  EXPECT_EQ(Label("descrip2"), "Second game") << "no link text: the description as it is";
  EXPECT_EQ(Label("centertext1") + Label("centertext2"), "LeftRight");
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(Shown("descrip" + std::to_string(n)), n <= 3) << n;
    EXPECT_EQ(Shown("xsellbutton" + std::to_string(n)), n <= 3) << n;
  }
  EXPECT_TRUE(Shown("gamesite"));
  // The script's x is taken as the centre: 300 less half the width of 100 gives 250, and the logo
  // at 100,500 with size 40 starts at 80,480.
  EXPECT_EQ(mWindow->FindWindowByName("xsellbutton2", 1)->GetRect().left, 250) << "centred on its point";
  EXPECT_EQ(Str(mWindow->FindWindowByName("sitelogo", 1)->GetRect()), "80,480,120,520");
  TakeLog();
  // Index 0 is the site link and games count from 1. Slot 8 has no game and -1 is out of range, so
  // these two open nothing, which leaves two entries in the log.
  Run("LaunchGameLink(0) LaunchGameLink(3) LaunchGameLink(8) LaunchGameLink(-1)");
  const std::vector<std::string> opened = Filter(TakeLog(), "open");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "open https://site.example");
  EXPECT_EQ(opened[1], "open https://three.example");
}

// The script has eight slots and the file eight games, so the limit of seven comes from the window
// itself and not from a lack of widgets.
TEST_F(XSellTest, AtMostSevenGamesAndNoSiteLink) {
  std::string xml = "<xsell>";
  for (int n = 1; n <= 8; ++n)
    xml += "<gameinfo description=\"G" + std::to_string(n) + "\" link=\"https://g" + std::to_string(n) + "\"/>";
  WriteAsset("promo.xml", xml + "</xsell>");
  Build(", config='promo.xml', autoexpand=true");
  EXPECT_TRUE(mWindow->GetAutoExpand());
  Run("SetupXSell()");
  EXPECT_EQ(Label("descrip7"), "G7");
  EXPECT_EQ(Label("descrip8"), "") << "an eighth game is ignored";
  EXPECT_FALSE(Shown("descrip8"));
  EXPECT_STREQ(mWindow->GetGameLink(7).CStr(), "https://g7");
  EXPECT_FALSE(Shown("gamesite")) << "no site link: the site button is hidden";
  TakeLog();
  // Index 0 is passed on even when its address is empty, unlike an index out of range, which logs
  // no open at all.
  Run("LaunchGameLink(0)");
  EXPECT_EQ(Filter(TakeLog(), "open"), std::vector<std::string>{"open "}) << "the empty site address";
}

TEST_F(XSellTest, AMissingFileHidesEveryGameAndTheFunctionsEndWithTheWindow) {
  Build();
  Run("SetupXSell()");
  for (int n = 1; n <= 8; ++n) EXPECT_FALSE(Shown("descrip" + std::to_string(n))) << n;
  EXPECT_EQ(mWindow->FindWindowByName("xsellbutton2", 1)->GetRect().left, 250) << "the centring still runs";
  // The window is detached before it is deleted so that the screen no longer holds it. The script
  // functions can still be called afterwards and must cope with their window being gone.
  mScreen->RemoveChild(mWindow);
  delete mWindow;
  TakeLog();
  Run("SetupXSell() LaunchGameLink(0)");
  EXPECT_TRUE(Filter(TakeLog(), "open").empty()) << "calls after the window is gone do nothing";
  EXPECT_TRUE(Filter(TakeLog(), "alert").empty());
}

}  // namespace
