// The text window: label translation, font defaults, the error of a text without size,
// label changes and links that activate buttons of the dialog.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/base/log.h"
#include "core/files/stringtable.h"
#include "core/script/luatable.h"
#include "core/text/textlayout.h"
#include "core/window/button.h"
#include "core/window/text.h"
#include "core/window/textedit.h"
#include "testfolder.h"
#include "windowfixture.h"

namespace fs = std::filesystem;

namespace {

class TextTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    mDialog = InstallDialog(TRect(0, 0, 300, 200));
    mLogDir = MakeTestFolder("log").string();
    // The log goes to a folder of this test's own, so LogText sees only what was logged since
    // SetUp.
    SetLogFile(mLogDir.c_str());
  }
  void TearDown() override {
    // Logging must let go of the file before its folder is removed. The error code overload keeps
    // a failed removal from throwing during teardown.
    SetLogFile(nullptr);
    std::error_code ignored;
    fs::remove_all(mLogDir, ignored);
    TWindowTest::TearDown();
  }
  template <class T = TText>
  T* Make(const std::string& styleTable) {
    // ClassId creates the window but returns the base type, so the cast relies on T being the
    // class that its own ClassId creates.
    T* text = static_cast<T*>(T::ClassId());
    mDialog->AddChild(text, true);
    InitFromStyle(text, styleTable);
    return text;
  }
  std::string LogText() {
    // The file is read afresh on each call, so errors logged between two calls show up in the
    // second.
    std::ifstream in(mLogDir + "/logfile.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TProbeModal* mDialog = nullptr;
  std::string mLogDir;
};

TEST_F(TextTest, ApplyScaleScrollsFromTheFirstLineToTheLastLinesFillingTheWindow) {
  // The doubled backslash leaves the \n for Lua to turn into a line break, giving eight lines in a
  // window 40 high.
  TText* text = Make("{ w = 200, h = 40, label = 'one\\ntwo\\nthree\\nfour\\nfive\\nsix\\nseven\\neight' }");
  TTextLayout* layout = text->GetLayout();
  ASSERT_NE(layout, nullptr);
  const i32 last = layout->GetBottomScrollLine(1.0f, 0);
  ASSERT_GT(last, 0) << "the eight lines must not fit";
  const struct {
    f32 fraction;
    f32 first;
  } cases[] = {{0.0f, 0.0f}, {1.0f, f32(last) + 0.5f}, {0.5f, (f32(last) + 0.5f) * 0.5f}};
  // The first line shown is the fraction times the last scroll line plus a half: if the last
  // scroll line were 5, a fraction of 0.5 would give 2.75. The second argument, 123, has no part
  // in the result.
  TWindow* window = text;  // reached as a window, the way a scroll control would
  for (const auto& c : cases) {
    window->ApplyScale(c.fraction, 123.0f);
    EXPECT_FLOAT_EQ(layout->GetFirstLine(), c.first) << c.fraction;
  }
}

TEST(TranslateLabel, NumberSignNumbersAndStringTableKeys) {
  TStringTable table;
  // The first cell of a row is the key and the second is the text shown for it.
  const std::string rows =
      "<Row><Cell><Data ss:Type=\"String\">HELLO</Data></Cell><Cell><Data ss:Type=\"String\">Hello there</Data>"
      "</Cell></Row>\n";
  table.AddRows(rows.data(), static_cast<i32>(rows.size()));
  const struct {
    const char* label;
    // A leading number sign is dropped and the rest is shown without a lookup, so "#HELLO" stays
    // "HELLO" although the table has that key. A lone sign leaves an empty label.
    const char* shown;
  } cases[] = {{"#HELLO", "HELLO"}, {"12.50", "12.50"}, {"HELLO", "Hello there"}, {"", ""}, {"#", ""}};
  for (const auto& c : cases) EXPECT_EQ(TranslateLabel(c.label, &table), TStr(c.shown)) << c.label;
  // Without a table the key itself is shown.
  EXPECT_EQ(TranslateLabel("HELLO", nullptr), TStr("HELLO"));
}

TEST_F(TextTest, LabelsAreTranslatedOnlyWhileTheSwitchIsOnAndNeverInAField) {
  EXPECT_EQ(Make("{ w = 100, h = 20, label = '#word' }")->GetLabel(), TStr("#word")) << "switch off";
  mManager->SwapScriptFlag(true);
  EXPECT_EQ(Make("{ w = 100, h = 20, label = '#word' }")->GetLabel(), TStr("word"));
  EXPECT_EQ(Make<TTextEdit>("{ w = 100, h = 20, label = '#word' }")->GetLabel(), TStr("#word"));
  // The call returns the previous setting. True here means that the edit field, which kept its
  // number sign, left the switch as it found it.
  EXPECT_TRUE(mManager->SwapScriptFlag(true)) << "the field restores the switch";
}

TEST_F(TextTest, FontDefaultsAndSizeZero) {
  const struct {
    const char* style;
    const char* face;
    i32 size;
    TColor colour;
  } cases[] = {
      {"{ w = 100, h = 20 }", "__DEFAULT", 16, TColor(0, 1, 0, 1)},
      {"{ w = 100, h = 20, font = { 'fonts/x.mvec', 0 } }", "fonts/x.mvec", 12, TColor(0, 1, 0, 1)},
      {"{ w = 100, h = 20, font = { nil, 20, { 1, 0, 0, 1 } } }", "__DEFAULT", 20, TColor(1, 0, 0, 1)},
  };
  for (const auto& c : cases) {
    TText* text = Make(c.style);
    ASSERT_NE(text->GetLayout(), nullptr) << c.style;
    EXPECT_EQ(text->GetLayout()->GetFontName(), TStr(c.face)) << c.style;
    EXPECT_EQ(text->GetLayout()->GetFontSize(), c.size) << c.style;
    EXPECT_EQ(text->GetColor(), c.colour) << c.style;
  }
}

TEST_F(TextTest, TextWithoutSizeLogsAndStaysEmpty) {
  TText* text = Make("{ name = 'n', label = 'l' }");
  // Without a layout there is nothing to hold a label, so the later SetLabel has no effect and the
  // label reads back empty.
  EXPECT_EQ(text->GetLayout(), nullptr);
  EXPECT_NE(LogText().find("ERROR: Attempting to create text window of size(0,0): named 'n', label 'l'"),
            std::string::npos)
      << LogText();
  text->SetLabel("x");
  EXPECT_EQ(text->GetLabel(), TStr());
}

TEST_F(TextTest, LinksActivateTheButtonOfTheirName) {
  TButton* go = new TButton;
  mDialog->AddChild(go, true);
  InitFromStyle(go, "{ name = 'go' }");
  // The three links cover the three outcomes: a real button, a window that isn't a button, and a
  // name that no window has.
  TProbeWindow* plain = AddProbe(mDialog, "plain", TRect(0, 100, 10, 110));
  (void)plain;
  TText* text = Make("{ w = 200, h = 40, label = \"<a id='go'>go</a> <a id='plain'>plain</a> <a id='none'>none</a>\" }");
  TTextLayout* layout = text->GetLayout();
  ASSERT_NE(layout, nullptr);
  ASSERT_GE(layout->GetLineCount(), 1);
  // The first point of each link's run.
  auto at = [&](const char* id) {
    const TTextLine& line = layout->GetLine(0);
    for (const TTextRun& run : line.runs)
      if (run.linkId == id) return TPoint(run.x + line.x + i32(line.xOffset) + 1, layout->GetTop() + 2);
    return TPoint(-1, -1);
  };
  TakeLog();
  // Both calls count as handled, but a link is followed only if press and release fall on the same
  // one. The release clears the pressed link either way.
  EXPECT_TRUE(text->OnMouseDown(at("go")));
  EXPECT_TRUE(text->OnMouseUp(at("plain"))) << "released on another link";
  mManager->ProcessMessages();
  EXPECT_TRUE(Filter(TakeLog(), "dialog.message 3").empty());
  EXPECT_TRUE(text->GetPressedLink().IsEmpty());

  text->OnMouseDown(at("go"));
  text->OnMouseUp(at("go"));
  mManager->ProcessMessages();
  EXPECT_EQ(Filter(TakeLog(), "dialog.message 3"), std::vector<std::string>{"dialog.message 3 go"});
  // The link sends the button's message without passing through its pressed look, so the button is
  // still idle.
  EXPECT_EQ(go->GetState(), kButtonIdle) << "no state change";

  text->OnMouseDown(at("plain"));
  text->OnMouseUp(at("plain"));
  text->OnMouseDown(at("none"));
  text->OnMouseUp(at("none"));
  EXPECT_NE(LogText().find("ERROR: Command window plain not a derived class of TButton"), std::string::npos);
  EXPECT_NE(LogText().find("ERROR: Command window none not found"), std::string::npos);
  // This point is inside the 200 by 40 window, in its last column and row, but on no link, so the
  // press is reported as not handled.
  EXPECT_FALSE(text->OnMouseDown(TPoint(199, 39))) << "a press beside the links goes on";
}

}  // namespace
