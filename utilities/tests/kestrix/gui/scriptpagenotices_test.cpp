// The Script page's change notices under a virtual display, in the test's own process: the
// editor's own sets of the page (opening, selecting, control edits, undo, redo, History
// jumps, moving and closing layers, a file written again) send none, so no road converts a
// whole script to the toolkit's wide characters; the user's typing still sends them and
// reaches the layer.
#include <wx/stc/stc.h>

#include <fstream>
#include <functional>
#include <string>

#include "editor.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "propertyedit.h"
#include "propertiespane.h"
#include "scripteditor.h"

namespace {

using namespace kestrix_gui;

class ScriptPageNoticesTest : public EditorInProcessTest {
 protected:
  TEditor& Editor() { return *mFrame->GetEditor(); }
  ScriptEditor* Page() { return mFrame->GetProperties()->GetScriptEditor(); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (mDir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Counts the notices the page sends and the characters of text they carry.
  void Listen() {
    Page()->Bind(wxEVT_STC_MODIFIED, [this](wxStyledTextEvent& event) {
      ++mNotices;
      mCarried += event.GetText().length();
      event.Skip();
    });
  }
  size_t mNotices = 0, mCarried = 0;
};

// An effect with a slider and a body of comment lines: what a notice would carry is plain.
std::string Effect(const char* tag) {
  std::string text = std::string("gSpeed = GUI_Slider(2.50, \"Speed\", 0, 10)\n-- ") + tag +
                     "\nSetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
  while (text.size() < 200000) text += "-- " + std::string(60, 'x') + "\n";
  return text;
}

TEST_F(ScriptPageNoticesTest, TheEditorsOwnSetsOfThePageSendNoNoticesAndTypingStillDoes) {
  TLayerList& layers = Editor().GetLayers();
  THistory& history = Editor().GetHistory();
  layers.DeleteAll();
  history.Clear();
  PumpTicks();
  Listen();
  const std::string a = Write("a.lua", Effect("a")), b = Write("b.lua", Effect("b"));
  TPropertyEdit edit{Editor()};
  const struct {
    const char* name;
    std::function<void()> step;
  } kRoads[] = {
      {"open", [&] { ASSERT_EQ(layers.LoadLayer(a, false), TLayerList::kLoadedEffect); }},
      {"open another", [&] { ASSERT_EQ(layers.LoadLayer(b, false), TLayerList::kLoadedEffect); }},
      {"select", [&] { layers.SelectLayer(0); }},
      {"control edit", [&] { ASSERT_TRUE(edit.FinishSlider(0, "Speed", 700)); }},
      {"another control edit", [&] { ASSERT_TRUE(edit.FinishSlider(0, "Speed", 800)); }},
      {"undo", [&] { history.Undo(); }},
      {"redo", [&] { history.Redo(); }},
      {"History jump", [&] { history.JumpTo(-1); }},
      {"History jump back", [&] { history.JumpTo(history.GetCount() - 1); }},
      {"Move Layer", [&] { layers.MoveSelectedDown(); }},
      {"file written again", [&] { layers.ShowWrittenFile(a, Effect("written")); }},
      {"close a layer", [&] { layers.DeleteLayer(layers.GetSelected()); }},
  };
  for (const auto& road : kRoads) {
    mNotices = mCarried = 0;
    road.step();
    ASSERT_TRUE(PumpTicks()) << road.name;
    EXPECT_EQ(mCarried, 0u) << road.name << ": " << mNotices << " notices";
    EXPECT_EQ(Editor().GetPage().GetText(), layers.Get(layers.GetSelected()).text) << road.name;
  }

  // A key the user types is a notice as before: the layer takes it, and the History.
  mFrame->GetProperties()->ShowScriptPage();
  ScriptEditor* page = Page();
  page->SetFocus();
  page->GotoPos(page->GetLength());
  ASSERT_TRUE(PumpUntil([&] { return page->HasFocus(); }));
  mNotices = mCarried = 0;
  const int rows = history.GetCount();
  const std::string& text = layers.Get(layers.GetSelected()).text;
  const size_t before = text.size();
  ASSERT_TRUE(PumpUntil([&] {
    if (text.size() == before) PressKey("q");
    return text.size() > before;
  })) << "the typed key reaches the layer";
  EXPECT_EQ(text.back(), 'q');
  EXPECT_GE(mCarried, 1u);
  EXPECT_GT(history.GetCount(), rows) << "the key is a row";
  EXPECT_EQ(Editor().GetPage().GetText(), text);
}

}  // namespace
