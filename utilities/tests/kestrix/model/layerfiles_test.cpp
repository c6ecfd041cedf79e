// Layers and the files behind them: a move in the layer list keeps every system's place,
// and one file shown by several layers (a container may place one effect twice) is saved
// so that no layer's edits are lost and no unedited file is rewritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions.h"
#include "container.h"
#include "editor.h"
#include "modelfixture.h"

namespace {

namespace fs = std::filesystem;

// Every edited text in these tests is a Lua comment line put in front of this one, so the texts
// differ as strings while the effect stays the same and still runs.
const std::string kTorch = "SetNumParticles(4)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// Matches what SaveContainer writes byte for byte, since a test compares the saved file with these
// lines joined. The fields therefore need the writer's form: x, y, layer in that order, places
// with two decimals, no spaces. PlaceLine("a.lua", "x=10.00,y=20.00,layer=0") gives
// CreateFx{spec="a.lua",x=10.00,y=20.00,layer=0}; and a line feed.
std::string PlaceLine(const std::string& file, const std::string& fields) {
  return "CreateFx{spec=\"" + file + "\"," + fields + "};\n";
}

// The questions a save asks, answered all alike.
class TSaveQuestions : public TEditorView {
 public:
  bool ConfirmOverwriteChanged(const std::string& path) override {
    asked.push_back("changed on disk: " + path);
    return answer;
  }
  bool ConfirmSaveOverLayers(const std::string& question) override {
    asked.push_back(question);
    return answer;
  }
  // Every question put, in order. An empty list after a save proves that nothing was asked,
  // whatever the answer would have been.
  Lines asked;
  // Refusal is the default, so a save that is expected to succeed without a question would also
  // fail if it asked one.
  bool answer = false;
};

class LayerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { mEditor.SetView(&mQuestions); }
  std::string Path(const std::string& name) const { return mFolder.Path(name); }
  TLayerList& Layers() { return mEditor.GetLayers(); }
  TLayer& Layer(int i) { return Layers().Get(i); }
  // The text the preview's system holds, which is separate from the layer's own text. Comparing
  // both shows that a layer which took over a saved text also had its system loaded with it.
  std::string SpecOf(int system) { return mPreview.GetSystem(system)->GetSpec().CStr(); }
  // A property edit of the layer, as the Properties page records it.
  void EditLayer(int layer, const std::string& newText) {
    // The old text is read from the layer at the time of the call, so a second edit builds on the
    // first.
    mEditor.Record<ChangeGraphEditAction>(0, layer, Layer(layer).text, newText);
  }
  // Loads a container of the lines (written as `name`); false when it added no layers.
  bool OpenContainer(const std::string& name, const std::string& lines) {
    // The lines name their effects by bare file name, so the container is written into the same
    // folder as the effect files, which the tests create beforehand.
    Spill(mFolder.Dir() / name, lines);
    return Layers().LoadLayer(Path(name), false) == TLayerList::kLoadedOther;
  }
  // Counts whole-line matches among the output gathered since the last Take(), and leaves that
  // output in place.
  int Count(const std::string& line) {
    int n = 0;
    for (const std::string& written : mOutput.Get()) n += written == line;
    return n;
  }

  TTestFolder mFolder;
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TSaveQuestions mQuestions;
  // Declared last because it is given pointers to the preview, the page and, in SetUp, the
  // questions: members are destroyed in reverse order, so all three outlive the editor.
  TEditor mEditor{&mPreview, &mPage};
};

TEST_F(LayerFilesTest, MovingALayerKeepsEveryPlaceAndTheContainerWritesThemInTheListsOrder) {
  for (const char* name : {"a.lua", "b.lua", "c.lua"}) Spill(mFolder.Dir() / name, kTorch);
  const char* const places[] = {"x=10.00,y=20.00", "x=-50.00,y=30.00", "x=5.50,y=-7.25"};
  // Three different numbers, so that a changed or exchanged layer number shows in the saved file.
  const int numbers[] = {-1, 0, 2};
  // The index picks file and place together, while the number is passed separately: a move must
  // carry the place along but may change the number. line(1, 0) is b.lua at x=-50.00,y=30.00 with
  // layer=0.
  const auto line = [&](int i, int number) {
    return PlaceLine(std::string(1, char('a' + i)) + ".lua",
                     std::string(places[i]) + ",layer=" + std::to_string(number));
  };
  const std::string original = line(0, numbers[0]) + line(1, numbers[1]) + line(2, numbers[2]);
  const struct {
    const char* label;
    int selected;
    bool up;
    int order[3];    // the lines of the container saved after the move
    // For "second up", b (0) goes before a (-1): b keeps 0 and a is raised to 0, giving 0, 0, 2.
    // For "second down", c (2) goes before b (0): c keeps 2 and b is raised to 2, giving -1, 2, 2.
    // The numbers never fall from one row to the next.
    int written[3];  // and their layer numbers: the earlier of two swapped keeps its own
  } cases[] = {
      {"second up", 1, true, {1, 0, 2}, {0, 0, 2}},
      {"second down", 1, false, {0, 2, 1}, {-1, 2, 2}},
      {"first down", 0, false, {1, 0, 2}, {0, 0, 2}},
      {"last up", 2, true, {0, 2, 1}, {-1, 2, 2}},
  };
  for (const auto& c : cases) {
    Layers().DeleteAll();
    // With the history emptied as well, the single Undo and Redo below can only concern this
    // case's move.
    mEditor.GetHistory().Clear();
    ASSERT_TRUE(OpenContainer("box.lua", original)) << c.label;
    Layers().SelectLayer(c.selected);
    if (c.up) Layers().MoveSelectedUp();
    else Layers().MoveSelectedDown();
    std::string moved;
    for (int i = 0; i < 3; ++i) moved += line(c.order[i], c.written[i]);
    ASSERT_TRUE(SaveContainer(mEditor, Path("saved.lua"))) << c.label;
    EXPECT_EQ(Slurp(mFolder.Dir() / "saved.lua"), moved) << c.label;
    mEditor.GetHistory().Undo();
    ASSERT_TRUE(SaveContainer(mEditor, Path("saved.lua"))) << c.label;
    // Undo has to give back the layer number too, not just the row: in "second up", a returns from
    // 0 to -1.
    EXPECT_EQ(Slurp(mFolder.Dir() / "saved.lua"), original) << c.label << ": undone";
    mEditor.GetHistory().Redo();
    ASSERT_TRUE(SaveContainer(mEditor, Path("saved.lua"))) << c.label;
    EXPECT_EQ(Slurp(mFolder.Dir() / "saved.lua"), moved) << c.label << ": redone";
  }
  EXPECT_EQ(mQuestions.asked, Lines{});
}

TEST_F(LayerFilesTest, ALayerDraggedAfterAMoveKeepsItsNewPlaceThroughTheNextMove) {
  for (const char* name : {"a.lua", "b.lua"}) Spill(mFolder.Dir() / name, kTorch);
  ASSERT_TRUE(OpenContainer("box.lua", PlaceLine("a.lua", "x=10.00,y=20.00,layer=0") +
                                           PlaceLine("b.lua", "x=-50.00,y=30.00,layer=0")));
  // Nothing is selected explicitly here; the move relies on the first row being the selected one
  // after the load.
  Layers().MoveSelectedDown();  // a below b
  // The arguments are an offset: a, now in row index 1, goes from (10, 20) to (15, 15). The next
  // move must carry this place along, not the one from the container or from the first move.
  mPreview.MoveSystem(1, 5, -5);
  Layers().SelectLayer(1);
  Layers().MoveSelectedUp();
  f32 x = 0, y = 0;
  ASSERT_TRUE(mPreview.GetSystemPosition(0, x, y));
  EXPECT_EQ(Layer(0).name, "a");
  EXPECT_FLOAT_EQ(x, 15);
  EXPECT_FLOAT_EQ(y, 15);
  ASSERT_TRUE(mPreview.GetSystemPosition(1, x, y));
  EXPECT_FLOAT_EQ(x, -50);
  EXPECT_FLOAT_EQ(y, 30);
}

TEST_F(LayerFilesTest, AnEditedLayerOfAFilePlacedTwiceIsSavedAndTheUneditedOneFollowsWithoutAQuestion) {
  Spill(mFolder.Dir() / "torch.lua", kTorch);
  Spill(mFolder.Dir() / "smoke.lua", kTorch);
  ASSERT_TRUE(OpenContainer("torches.lua", PlaceLine("torch.lua", "x=100.00,y=50.00,layer=0") +
                                               PlaceLine("torch.lua", "x=300.00,y=50.00,layer=0") +
                                               PlaceLine("smoke.lua", "x=0.00,y=0.00,layer=0")));
  ASSERT_EQ(Layers().GetCount(), 3);
  // Messages count rows from 1, while the indexes in the code count from 0. Only the second torch
  // is reported, naming the first.
  EXPECT_EQ(Count("File [" + Path("torch.lua") + "] is also open as layer torch (row 1)"), 1);
  // Another program's change to a file the user never touched in the editor.
  std::ofstream(mFolder.Dir() / "smoke.lua", std::ios::app) << "-- tuned elsewhere\n";
  const std::string brighter = "-- brighter\n" + kTorch;
  EditLayer(0, brighter);
  // Drops the lines from loading, so that the check after the save sees only what the save wrote.
  mOutput.Take();

  ASSERT_TRUE(SaveContainer(mEditor, Path("torches.lua")));
  EXPECT_EQ(mQuestions.asked, Lines{}) << "nothing changed on disk behind the editor's back";
  EXPECT_EQ(Slurp(mFolder.Dir() / "torch.lua"), brighter);
  EXPECT_EQ(Slurp(mFolder.Dir() / "smoke.lua"), kTorch + "-- tuned elsewhere\n") << "an unedited layer's file stays";
  // One line for torch.lua although two layers show it: the second layer takes the saved text
  // instead of writing the file again.
  EXPECT_EQ(mOutput.Take(), (Lines{"Saved file [" + Path("torch.lua") + "]", "particle container file saved."}));
  for (int i : {0, 1}) {
    EXPECT_EQ(Layer(i).text, brighter) << i;
    EXPECT_FALSE(Layer(i).IsModified()) << i;
    EXPECT_EQ(SpecOf(i), brighter) << i << ": the system runs the saved text";
  }
  f32 x = 0, y = 0;
  ASSERT_TRUE(mPreview.GetSystemPosition(1, x, y));
  EXPECT_FLOAT_EQ(x, 300) << "the layer that followed keeps its place";

  // The same through Save System on the second layer, the page showing it.
  Layers().SelectLayer(1);
  const std::string dimmer = "-- dimmer\n" + kTorch;
  // Now the later row is edited and the earlier one follows, so the update does not depend on the
  // order of the rows.
  EditLayer(1, dimmer);
  ASSERT_TRUE(Layers().SaveCurrent());
  EXPECT_EQ(mQuestions.asked, Lines{});
  EXPECT_EQ(Slurp(mFolder.Dir() / "torch.lua"), dimmer);
  EXPECT_EQ(Layer(0).text, dimmer);
  EXPECT_FALSE(Layer(0).IsModified());
}

TEST_F(LayerFilesTest, TwoLayersOfOneFileWithEditsOfTheirOwnAreAskedAboutByName) {
  Spill(mFolder.Dir() / "torch.lua", kTorch);
  const std::string mine = "-- left torch\n" + kTorch, theirs = "-- right torch\n" + kTorch;
  // The question expected when row 1 is saved first. It names the layer in the way by its row, as
  // both layers are called torch.
  const std::string aboutRight = "The file [" + Path("torch.lua") +
                                 "] is also open as layer torch (row 2), which has changes of its own.\n\nSave layer "
                                 "torch (row 1) to it? A layer of that file without changes of its own then shows the "
                                 "saved text; changes of its own stay in that layer, unsaved.";
  for (const bool answer : {false, true}) {
    Layers().DeleteAll();
    Spill(mFolder.Dir() / "torch.lua", kTorch);
    ASSERT_TRUE(OpenContainer("torches.lua", PlaceLine("torch.lua", "x=1.00,y=2.00,layer=0") +
                                                 PlaceLine("torch.lua", "x=3.00,y=4.00,layer=0")));
    EditLayer(0, mine);
    EditLayer(1, theirs);
    mQuestions.asked.clear();
    mQuestions.answer = answer;
    mOutput.Take();
    // The result is false for both answers: after a no neither layer is saved, after a yes the
    // right torch still has its own edits.
    EXPECT_FALSE(SaveContainer(mEditor, Path("torches.lua"))) << answer << ": one layer stays unsaved";
    ASSERT_FALSE(mQuestions.asked.empty()) << answer;
    EXPECT_EQ(mQuestions.asked[0], aboutRight) << answer;
    for (const std::string& question : mQuestions.asked)
      EXPECT_EQ(question.find("another program"), std::string::npos) << question;
    EXPECT_EQ(Layer(1).text, theirs) << answer << ": the other layer's edits stay";
    EXPECT_TRUE(Layer(1).IsModified()) << answer;
    if (answer) {
      // A yes lets row 1 write the file. Asking again for row 2 would offer to overwrite what was
      // just saved, so that layer is skipped and reported in the output instead.
      EXPECT_EQ(mQuestions.asked.size(), 1u) << "the second layer was answered for already";
      EXPECT_EQ(Slurp(mFolder.Dir() / "torch.lua"), mine);
      EXPECT_FALSE(Layer(0).IsModified());
      EXPECT_EQ(Count("Not saved: layer torch (row 2) keeps its changes; its file [" + Path("torch.lua") +
                      "] holds the text of layer torch (row 1)"),
                1);
      // The right torch saved afterwards replaces the file; the left one, unedited now,
      // follows it, and nobody is said to have changed the file behind the editor's back.
      mQuestions.asked.clear();
      // The file now holds the left torch's text, not the one this layer was loaded from. As the
      // editor wrote it itself, that must not count as a change on disk.
      ASSERT_TRUE(Layers().SaveWithPage(1));
      EXPECT_EQ(mQuestions.asked, Lines{});
      EXPECT_EQ(Slurp(mFolder.Dir() / "torch.lua"), theirs);
      EXPECT_EQ(Layer(0).text, theirs);
    } else {
      // A refusal does not end the container's save: row 1 asks about row 2, then row 2 asks about
      // row 1.
      EXPECT_EQ(mQuestions.asked.size(), 2u) << "each layer asks about the other";
      EXPECT_EQ(Slurp(mFolder.Dir() / "torch.lua"), kTorch) << "nothing written";
      EXPECT_EQ(Layer(0).text, mine);
      EXPECT_EQ(mOutput.Get().front(), "Save cancelled: the file [" + Path("torch.lua") +
                                           "] is also open as layer torch (row 2), which has changes of its own");
    }
  }
}

TEST_F(LayerFilesTest, SaveAsOntoAnotherLayersFileAsksNamingItAndThatLayerFollows) {
  Spill(mFolder.Dir() / "a.lua", kTorch);
  Spill(mFolder.Dir() / "b.lua", "-- b\n" + kTorch);
  ASSERT_EQ(Layers().LoadLayer(Path("a.lua"), false), TLayerList::kLoadedEffect);
  ASSERT_EQ(Layers().LoadLayer(Path("b.lua"), false), TLayerList::kLoadedEffect);
  const std::string newA = "-- a, new\n" + kTorch;
  EditLayer(0, newA);
  // Layer b has no changes here, yet the question comes, because the target is not layer a's own
  // file. The text therefore lacks the words about changes of its own.
  const std::string question = "The file [" + Path("b.lua") +
                               "] is open as layer b (row 2).\n\nSave layer a (row 1) to it? A layer of that file "
                               "without changes of its own then shows the saved text; changes of its own stay in that "
                               "layer, unsaved.";

  EXPECT_FALSE(Layers().SaveLayerAs(0, Path("b.lua")));
  EXPECT_EQ(mQuestions.asked, Lines{question});
  EXPECT_EQ(Slurp(mFolder.Dir() / "b.lua"), "-- b\n" + kTorch) << "declined: nothing written";
  EXPECT_EQ(Layer(0).name, "a");

  mQuestions.asked.clear();
  mQuestions.answer = true;
  ASSERT_TRUE(Layers().SaveLayerAs(0, Path("b.lua")));
  EXPECT_EQ(mQuestions.asked, Lines{question});
  EXPECT_EQ(Slurp(mFolder.Dir() / "b.lua"), newA);
  // The layer takes its name from its new file, so from here on both rows are layers of b.lua.
  EXPECT_EQ(Layer(0).name, "b");
  EXPECT_EQ(Layer(1).text, newA) << "the unedited layer of that file shows what was saved";
  EXPECT_EQ(SpecOf(1), newA);

  // Its next save is the user's own edit on top of that, asked about by nobody.
  mQuestions.asked.clear();
  // Layer 0 has been saved and is unedited, so it simply follows this save; only its own changes
  // would raise the question.
  EditLayer(1, "-- b, newer\n" + newA);
  ASSERT_TRUE(Layers().SaveWithPage(1));
  EXPECT_EQ(mQuestions.asked, Lines{});
  EXPECT_EQ(Slurp(mFolder.Dir() / "b.lua"), "-- b, newer\n" + newA);
  EXPECT_EQ(Layer(0).text, "-- b, newer\n" + newA);
}

TEST_F(LayerFilesTest, AContainerAppendedWhileItsLayerIsOpenKeepsTheLayersInStepAndOneCloses) {
  Spill(mFolder.Dir() / "torch.lua", kTorch);
  ASSERT_EQ(Layers().LoadLayer(Path("torch.lua"), false), TLayerList::kLoadedEffect);
  const std::string edited = "-- edited before the container came\n" + kTorch;
  EditLayer(0, edited);
  ASSERT_TRUE(OpenContainer("torches.lua", PlaceLine("torch.lua", "x=1.00,y=2.00,layer=0") +
                                               PlaceLine("torch.lua", "x=3.00,y=4.00,layer=0")));
  ASSERT_EQ(Layers().GetCount(), 3);
  // Both layers from the container name row 1, the first layer of that file, rather than each
  // other.
  EXPECT_EQ(Count("File [" + Path("torch.lua") + "] is also open as layer torch (row 1)"), 2);
  // They are read from disk, where the edit of row 1 has not been saved yet.
  EXPECT_EQ(Layer(1).text, kTorch) << "the container's layers show the file";

  // Closing the edited layer with its save: the two others take the text, then it goes.
  Layers().SelectLayer(0);
  // The save has to come before the deletion, while the layer still holds the edited text.
  ASSERT_TRUE(Layers().SaveWithPage(0));
  Layers().DeleteLayer(0);
  EXPECT_EQ(mQuestions.asked, Lines{});
  EXPECT_EQ(Slurp(mFolder.Dir() / "torch.lua"), edited);
  ASSERT_EQ(Layers().GetCount(), 2);
  for (int i : {0, 1}) {
    EXPECT_EQ(Layer(i).text, edited) << i;
    EXPECT_FALSE(Layer(i).IsModified()) << i;
    EXPECT_EQ(SpecOf(i), edited) << i;
  }
  // Closing one of the two now asks nothing and leaves the file alone.
  Layers().DeleteLayer(1);
  ASSERT_TRUE(SaveContainer(mEditor, Path("torches.lua")));
  EXPECT_EQ(Slurp(mFolder.Dir() / "torch.lua"), edited);
  // The output is never taken in this test, so the count covers all of it: the one line comes from
  // SaveWithPage, none from the container's save.
  EXPECT_EQ(Count("Saved file [" + Path("torch.lua") + "]"), 1) << "the unedited layer is not written again";
}

// The exception to leaving unedited layers' files alone: when the file is missing, it is written
// from the text the layer still holds.
TEST_F(LayerFilesTest, SaveContainerWritesAnUneditedLayerWhoseFileIsGone) {
  Spill(mFolder.Dir() / "a.lua", kTorch);
  ASSERT_EQ(Layers().LoadLayer(Path("a.lua"), false), TLayerList::kLoadedEffect);
  fs::remove(mFolder.Dir() / "a.lua");
  ASSERT_TRUE(SaveContainer(mEditor, Path("box.lua")));
  EXPECT_EQ(Slurp(mFolder.Dir() / "a.lua"), kTorch) << "the container names a file that is there";
}

}  // namespace
