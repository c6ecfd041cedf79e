// The layer numbers a saved container writes: a game stacks a container's effects by
// them, so after the layers are reordered they follow the list's order, and numbers
// already in that order are written as read.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "containerfile.h"
#include "core/files/filemap.h"
#include "editor.h"
#include "effecttemplate.h"
#include "modelfixture.h"
#include "neweffectfiles.h"

namespace {

namespace fs = std::filesystem;

// Joins the numbers with commas. The separator is chosen by whether `text` is still empty, so the
// first number gets none, {1, 1, 2} gives "1,1,2", and an empty list gives "", which the "no
// layers" row expects.
std::string NumbersText(const std::vector<i32>& numbers) {
  std::string text;
  for (i32 n : numbers) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}

// After a reorder numbers in the list's order stay and the others change as few as can;
// until then (keepRead) every read number stays.
TEST(ContainerLayerNumbers, NumbersInTheListsOrderStayAndOthersChangeAsFewAsCan) {
  // Stands in a row for a layer that has no number of its own yet. The expected texts count it as
  // 0 unless the kept numbers around it rule 0 out.
  const std::optional<i32> none;
  // The reorder rows fit one rule: the longest run that does not fall is kept, and each other
  // number goes to the nearest value its kept neighbours allow. In {0, 9, 1, 2} the run 0, 1, 2
  // stays and 9 may lie between 0 and 1, so it becomes 1. In {2, 0, 1} the 2 may be at most 0.
  // Where runs are equally long, as in {1, 0}, the earlier number is the one kept, giving "1,1".
  const struct {
    const char* label;
    std::vector<std::optional<i32>> read;
    std::string written;
    // Rows that leave this out describe a list that was reordered. With true even falling numbers
    // stay, and a new layer follows the number before it: {4, none, 1} gives 4,4,1.
    bool keepRead = false;
  } cases[] = {
      {"no layers", {}, ""},
      {"layers no container placed", {none, none}, "0,0"},
      {"all 0", {0, 0, 0}, "0,0,0"},
      {"rising", {-1, 0, 5}, "-1,0,5"},
      {"rising and equal", {3, 3, 7}, "3,3,7"},
      {"two swapped", {1, 0}, "1,1"},
      {"the first moved down one", {1, 0, 2}, "1,1,2"},
      {"the last moved to the top", {2, 0, 1}, "0,0,1"},
      {"the first moved to the end", {1, 2, 0}, "1,2,2"},
      {"a high one moved down between low ones", {0, 9, 1, 2}, "0,1,1,2"},
      {"written by hand against the list", {0, 2, -1}, "0,2,2"},
      {"reversed", {3, 2, 1}, "3,3,3"},
      {"a new layer after a container's", {0, 1, none}, "0,1,1"},
      {"a new layer before them", {none, 5, 6}, "0,5,6"},
      {"a new layer between negative ones", {-3, none, -1}, "-3,-1,-1"},
      {"new layers never move a read number", {5, none, none}, "5,5,5"},
      {"a moved layer beside a new one", {none, 4, 2, none}, "0,4,4,4"},
      {"the ends of the range", {INT_MAX, INT_MIN}, std::to_string(INT_MAX) + "," + std::to_string(INT_MAX)},
      {"untouched: rising", {-1, 0, 5}, "-1,0,5", true},
      {"untouched: written by hand against the list", {0, 2, -1}, "0,2,-1", true},
      {"untouched: a new layer after them", {0, 2, -1, none}, "0,2,-1,0", true},
      {"untouched: a new layer between falling ones", {4, none, 1}, "4,4,1", true},
  };
  // The INT_MAX row shows why equal numbers must be allowed: nothing larger exists for the layer
  // after it, so that layer shares the number. EXPECT lets the remaining rows run after a
  // mismatch, and the label tells which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(NumbersText(ContainerLayerNumbers(c.read, c.keepRead)), c.written) << c.label;
}

// Serves both as input to a load and as the expected text of a save, which is compared byte for
// byte. The fields are therefore passed as finished text, with two decimals and no spaces, and the
// line feed belongs to the line.
std::string OrderLine(const std::string& spec, const std::string& fields) {
  return "CreateFx{spec=\"" + spec + "\"," + fields + "};\n";
}

// The editor is given the addresses of the preview and the text page, so both are declared before
// it: members are built in order and destroyed in reverse, which keeps them alive for as long as
// the editor is. The folder comes first and thus outlives everything that uses its files.
class ContainerOrderTest : public ::testing::Test {
 protected:
  // Loading and saving in these tests take this full path. GameDrawOrder is given the bare file
  // name instead, because it mounts the folder first.
  std::string Path(const std::string& name) const { return mFolder.Path(name); }
  TLayerList& Layers() { return mEditor.GetLayers(); }
  // The campfire effect as New System writes it: a container and two scripts.
  void MakeCampfire() {
    // `textures` is filled by MakeScriptFromTemplate with the image files that the script needs.
    // The function returns void because ASSERT_TRUE and FAIL leave it with a plain return.
    std::vector<std::string> problems, textures;
    for (const TEffectTemplate& t : ReadTemplateFolder(KESTRIX_TEMPLATE_DIR, &problems)) {
      if (t.name != "campfire") continue;
      // This yields one script text; PlanNewEffectFiles then splits it into the container and the
      // two effect scripts that the tests look for as campfire_p1 and campfire_p2.
      const std::string text = MakeScriptFromTemplate(TemplateBody(t.text), "Default", KESTRIX_TEMPLATE_DIR, &textures);
      std::string error;
      ASSERT_TRUE(WriteAllFiles(PlanNewEffectFiles(Path("campfire.lua"), text), &error)) << error;
      // Images are copied beside the scripts under their bare file names. Without
      // overwrite_existing, copy_file would throw as soon as two entries had the same name.
      for (const std::string& texture : textures)
        fs::copy_file(texture, mFolder.Dir() / fs::path(texture).filename(), fs::copy_options::overwrite_existing);
      // Leaving at the first match means FAIL below is reached only when the template folder holds
      // no campfire.
      return;
    }
    FAIL() << "no campfire template";
  }
  // The effects a game places from the container: the sprites' effect files in the order
  // the engine draws them.
  std::vector<std::string> GameDrawOrder(const std::string& container) {
    // The container names its effects by file name alone, so the folder has to be mounted before
    // the script runs.
    MountFolder(mFolder.Dir().c_str(), ".");  // the game's data folder
    TSpriteRef root = TFxSpriteSpider::Create(0);
    // The script hangs the effects it places under `root`, whose children are read back below.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(RunFxScript(root, container.c_str()));
    std::vector<std::string> order;
    // The order of the children is taken as the drawing order. The cast is unchecked, so it relies
    // on every child of the root being a TFxSprite.
    for (const TSpriteRef& child : root->GetChildren())
      order.push_back(std::static_pointer_cast<TFxSprite>(child)->GetSpec().CStr());
    return order;
  }

  TTestFolder mFolder;
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

TEST_F(ContainerOrderTest, ASwappedCampfireSavesInTheListsOrderAndAGameStacksItSo) {
  MakeCampfire();
  // A container reports kLoadedOther; a single effect such as spark.lua, loaded in the next test,
  // reports kLoadedEffect.
  ASSERT_EQ(Layers().LoadLayer(Path("campfire.lua"), false), TLayerList::kLoadedOther);
  ASSERT_EQ(Layers().GetCount(), 2);
  // Kept as one string because it is expected twice: after the first save and again once the move
  // has been undone.
  const std::string untouched =
      OrderLine("campfire_p1.lua", "x=0.00,y=60.00,layer=0") + OrderLine("campfire_p2.lua", "x=0.00,y=0.00,layer=1");
  ASSERT_TRUE(SaveContainer(mEditor, Path("campfire.lua")));
  EXPECT_EQ(Slurp(mFolder.Dir() / "campfire.lua"), untouched) << "the template's places and numbers";
  EXPECT_EQ(GameDrawOrder("campfire.lua"), (Lines{"campfire_p1.lua", "campfire_p2.lua"}));

  // The move acts on the selected layer, so row 0 is selected explicitly instead of relying on
  // what the load left selected.
  Layers().SelectLayer(0);
  Layers().MoveSelectedDown();
  ASSERT_EQ(Layers().Get(0).name, "campfire_p2");
  // Empties the collected output, so the count below sees only what this save reports.
  mOutput.Take();
  ASSERT_TRUE(SaveContainer(mEditor, Path("campfire.lua")));
  // Each place travels with its layer: y=60 stays with campfire_p1. The numbers in list order are
  // now 1, 0, which become 1, 1, so only campfire_p1 changes. Equal numbers suffice because
  // effects that share one are drawn in line order, as GameDrawOrder confirms.
  EXPECT_EQ(Slurp(mFolder.Dir() / "campfire.lua"),
            OrderLine("campfire_p2.lua", "x=0.00,y=0.00,layer=1") + OrderLine("campfire_p1.lua", "x=0.00,y=60.00,layer=1"));
  EXPECT_EQ(CountLinesWith(mOutput.Take(),
                           "Layer numbers changed so that a game stacks the effects as the list shows them: "
                           "campfire_p1 (0 -> 1)"),
            1);
  EXPECT_EQ(GameDrawOrder("campfire.lua"), (Lines{"campfire_p2.lua", "campfire_p1.lua"})) << "as the list shows";

  // With the move taken back the list reads 0, 1 again, which needs no change. Comparing the whole
  // output afterwards proves that no line about changed numbers was printed.
  mEditor.GetHistory().Undo();
  mOutput.Take();
  ASSERT_TRUE(SaveContainer(mEditor, Path("campfire.lua")));
  EXPECT_EQ(Slurp(mFolder.Dir() / "campfire.lua"), untouched) << "back in order: the numbers as read";
  EXPECT_EQ(mOutput.Take(), (Lines{"particle container file saved."}));
}

TEST_F(ContainerOrderTest, ALayerAddedAfterAContainersTakesANumberThatStacksItOnTop) {
  MakeCampfire();
  Spill(mFolder.Dir() / "spark.lua", "SetNumParticles(4)\nfunction Update(s) CreateParticles(1) end\n");
  ASSERT_EQ(Layers().LoadLayer(Path("campfire.lua"), false), TLayerList::kLoadedOther);
  // The second load adds to the list instead of replacing it, so the save below writes three
  // lines.
  ASSERT_EQ(Layers().LoadLayer(Path("spark.lua"), false), TLayerList::kLoadedEffect);
  ASSERT_TRUE(SaveContainer(mEditor, Path("all.lua")));
  // The spark was not placed by a container, so it would count as 0, but the layer before it holds
  // 1 and it is raised to 1. It shares that number with campfire_p2 and is drawn after it because
  // its line comes later.
  EXPECT_EQ(Slurp(mFolder.Dir() / "all.lua"), OrderLine("campfire_p1.lua", "x=0.00,y=60.00,layer=0") +
                                                  OrderLine("campfire_p2.lua", "x=0.00,y=0.00,layer=1") +
                                                  OrderLine("spark.lua", "x=0.00,y=0.00,layer=1"));
  EXPECT_EQ(GameDrawOrder("all.lua"), (Lines{"campfire_p1.lua", "campfire_p2.lua", "spark.lua"}));
}

TEST_F(ContainerOrderTest, AnUntouchedContainerIsSavedByteForByte) {
  for (const char* name : {"a.lua", "b.lua", "c.lua"}) Spill(mFolder.Dir() / name, "SetNumParticles(4)\n");
  // Every number is written with two decimals, the form a save uses; otherwise an unchanged
  // container could not come back byte for byte.
  const std::string containers[] = {
      OrderLine("a.lua", "x=1.00,y=2.00,layer=0") + OrderLine("b.lua", "x=3.00,y=4.00,layer=0"),
      OrderLine("a.lua", "x=-12.50,y=0.25,layer=-1") + OrderLine("b.lua", "x=3.00,y=4.00,layer=0") +
          OrderLine("c.lua", "x=640.00,y=480.00,layer=7"),
      OrderLine("c.lua", "x=0.00,y=0.00,layer=3") + OrderLine("a.lua", "x=0.00,y=0.00,layer=3"),
      // written by hand against its line order: the author's, kept
      OrderLine("a.lua", "x=0.00,y=0.00,layer=0") + OrderLine("b.lua", "x=0.00,y=0.00,layer=2") +
          OrderLine("c.lua", "x=0.00,y=0.00,layer=-1"),
  };
  for (const std::string& text : containers) {
    // Loads add up, so without this the layers of the previous container would be saved into this
    // one too.
    Layers().DeleteAll();
    Spill(mFolder.Dir() / "box.lua", text);
    ASSERT_EQ(Layers().LoadLayer(Path("box.lua"), false), TLayerList::kLoadedOther) << text;
    ASSERT_TRUE(SaveContainer(mEditor, Path("box.lua"))) << text;
    EXPECT_EQ(Slurp(mFolder.Dir() / "box.lua"), text);
  }
}

TEST_F(ContainerOrderTest, AHandWrittenOrderIsTheAuthorsUntilAMoveThenTheListsOrder) {
  for (const char* name : {"a.lua", "b.lua", "c.lua"}) Spill(mFolder.Dir() / name, "SetNumParticles(4)\n");
  // The numbers 0, 2, -1 fall at the end. The test above saves the same numbers unchanged, so it
  // is the move below that makes the difference here.
  Spill(mFolder.Dir() / "box.lua", OrderLine("a.lua", "x=0.00,y=0.00,layer=0") +
                                       OrderLine("b.lua", "x=0.00,y=0.00,layer=2") +
                                       OrderLine("c.lua", "x=0.00,y=0.00,layer=-1"));
  ASSERT_EQ(Layers().LoadLayer(Path("box.lua"), false), TLayerList::kLoadedOther);
  Layers().SelectLayer(0);
  Layers().MoveSelectedDown();  // b, a, c
  ASSERT_TRUE(SaveContainer(mEditor, Path("box.lua")));
  // After the move the numbers read 2, 0, -1. They only fall, so just the first can stay and the
  // other two are raised to 2. With all three equal, the line order alone decides the stacking.
  EXPECT_EQ(Slurp(mFolder.Dir() / "box.lua"), OrderLine("b.lua", "x=0.00,y=0.00,layer=2") +
                                                  OrderLine("a.lua", "x=0.00,y=0.00,layer=2") +
                                                  OrderLine("c.lua", "x=0.00,y=0.00,layer=2"));
  EXPECT_EQ(GameDrawOrder("box.lua"), (Lines{"b.lua", "a.lua", "c.lua"})) << "as the list shows";
}

}  // namespace
