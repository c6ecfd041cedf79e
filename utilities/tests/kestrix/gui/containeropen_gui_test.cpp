// A container of many layers opened in the editor's frame: the Layers pane's rows and the
// layer tabs are made once each, not again for every layer added, the Properties page is
// built once, and every layer runs.
#include <wx/checklst.h>
#include <wx/listbox.h>
#include <wx/notebook.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "editor.h"
#include "historypane.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "layers.h"
#include "layerspane.h"
#include "outputpane.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "sliderproperty.h"

namespace {

using namespace kestrix_gui;

class ContainerOpenGui : public EditorInProcessTest {
 protected:
  static constexpr int kLayers = 200;
  // box.lua: a container of kLayers effects of two sliders each.
  void WriteContainer() {
    std::string container;
    for (int i = 0; i < kLayers; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "e%03d", i);
      std::ofstream(mDir / (std::string(name) + ".lua"), std::ios::binary)
          << "gSpeed = GUI_Slider(1, \"Speed\", 0, 2)\ngSize = GUI_Slider(20, \"Size\", 1, 40)\n"
             "SetNumParticles(2)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
      container += "CreateFx{spec=\"" + std::string(name) + ".lua\",x=0,y=0,layer=0};\n";
    }
    std::ofstream(mDir / "box.lua", std::ios::binary) << container;
  }
};

TEST_F(ContainerOpenGui, TwoHundredLayersFillThePanesOnceAndBuildOnePage) {
  WriteContainer();

  LayersManager& pane = *mFrame->GetLayersPane();
  PropertiesManager& properties = *mFrame->GetProperties();
  const long rows = pane.GetRowCalls(), tabs = properties.GetTabCalls(), pages = properties.GetPagesBuilt();
  mFrame->GetOutput()->Clear();
  mFrame->LoadEffectFile((mDir / "box.lua").string());

  ASSERT_EQ(mFrame->GetLayers()->GetCount(), kLayers);
  EXPECT_EQ(int(pane.GetList()->GetCount()), kLayers);
  EXPECT_EQ(pane.GetList()->GetString(kLayers - 1), "e199");
  EXPECT_TRUE(pane.GetList()->IsChecked(kLayers - 1));
  EXPECT_EQ(pane.GetList()->GetSelection(), 0);
  // Each row and tab made once and checked once, besides the start-up layer's going.
  EXPECT_LE(pane.GetRowCalls() - rows, 2 * kLayers + 2) << "rows asked of the toolkit";
  EXPECT_LE(properties.GetTabCalls() - tabs, kLayers + 2) << "tabs asked of the toolkit";
  // The start-up layer's closing empties the page; the first layer's selection builds it.
  EXPECT_LE(properties.GetPagesBuilt() - pages, 2);
  EXPECT_EQ(properties.GetControls()->Sliders().GetCount(), 2) << "the first layer's two sliders, once";

  ASSERT_TRUE(PumpTicks());
  const wxListBox& output = *mFrame->GetOutput()->GetList();
  for (unsigned i = 0; i < output.GetCount(); ++i)
    EXPECT_EQ(output.GetString(i).Find("Not run"), wxNOT_FOUND) << output.GetString(i);
}

// A History click across the open's rows, back to before the container and forward
// again: the panes follow once, each row and tab asked of the toolkit once, one page, and
// the Output says the last selection once.
TEST_F(ContainerOpenGui, AHistoryJumpAcrossTheOpenBuildsOnePageAndAsksEachRowOnce) {
  WriteContainer();
  mFrame->LoadEffectFile((mDir / "box.lua").string());
  ASSERT_EQ(mFrame->GetLayers()->GetCount(), kLayers);
  const THistory& history = mFrame->GetEditor()->GetHistory();
  ASSERT_EQ(history.GetCount(), kLayers);

  LayersManager& pane = *mFrame->GetLayersPane();
  PropertiesManager& properties = *mFrame->GetProperties();
  struct Jump {
    const char* name;
    int row;
    int selected;
  };
  for (const Jump& jump :
       {Jump{"back to before the container", -1, -1}, Jump{"forward again", kLayers - 1, kLayers - 1}}) {
    SCOPED_TRACE(jump.name);
    const long rows = pane.GetRowCalls(), tabs = properties.GetTabCalls(), pages = properties.GetPagesBuilt();
    mFrame->GetOutput()->Clear();
    mFrame->GetHistory()->JumpTo(jump.row);
    ASSERT_EQ(mFrame->GetLayers()->GetCount(), jump.row + 1);
    EXPECT_EQ(int(pane.GetList()->GetCount()), jump.row + 1);
    EXPECT_EQ(pane.GetList()->GetSelection(), jump.selected < 0 ? wxNOT_FOUND : jump.selected);
    EXPECT_LE(pane.GetRowCalls() - rows, 2 * kLayers + 2) << "rows asked of the toolkit";
    EXPECT_LE(properties.GetTabCalls() - tabs, kLayers + 2) << "tabs asked of the toolkit";
    EXPECT_EQ(properties.GetPagesBuilt() - pages, 1);
    const wxListBox& output = *mFrame->GetOutput()->GetList();
    std::vector<std::string> said;
    for (unsigned i = 0; i < output.GetCount(); ++i)
      if (output.GetString(i).EndsWith(" particle system selected")) said.push_back(output.GetString(i).ToStdString());
    EXPECT_EQ(said, jump.selected < 0 ? std::vector<std::string>{}
                                      : std::vector<std::string>{"e199 particle system selected"});
  }
}

}  // namespace
