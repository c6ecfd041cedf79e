// The editor's document without windows: typing on the Script page and undoing it, the
// property actions, layers kept in step with the preview's systems, saving, containers
// and the re-run order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "actions.h"
#include "core/files/filemap.h"
#include "container.h"
#include "editor.h"
#include "filetestutil.h"
#include "modelfixture.h"
#include "scriptfilecheck.h"
#include "scripthook.h"

namespace {

namespace fs = std::filesystem;

// The scripts differ only in the number, so comparing a layer's or system's text with Effect(2)
// tells which file it came from. The text begins at a line start, so typing "--x\n" at position 0
// gives exactly "--x\n" + Effect(n), a sum the save tests rely on.
std::string Effect(int count) {
  return "SetNumParticles(" + std::to_string(count) +
         ")\npPosition:Init(dLocus)\npScale:Init(Value(4))\nfunction Update(s) CreateParticles(1) end\n";
}

// What the windows would be told.
class TViewLog : public TEditorView {
 public:
  void RebuildProperties() override { log.push_back("rebuild"); }
  void LayerSelected(int index) override { log.push_back("selected " + std::to_string(index)); }
  void SetSliderControl(int control, int position, float value) override {
    // The value is logged in hundredths and cut to a whole number, so 2.5 reads as 250. The tests
    // use values such as 1.5 and 2.5, which a float holds exactly, so the cut loses nothing.
    log.push_back("slider " + std::to_string(control) + " " + std::to_string(position) + " " + std::to_string(int(value * 100)));
  }
  void SetColorControl(int control, int r, int g, int b, int a) override {
    log.push_back("color " + std::to_string(control) + " " + std::to_string(r) + "," + std::to_string(g) + "," +
                  std::to_string(b) + "," + std::to_string(a));
  }
  void SetChoiceControl(int control, int row) override { log.push_back("choice " + std::to_string(control) + " " + std::to_string(row)); }
  void ReportError(const std::string& text) override { log.push_back("error " + text); }
  // The answer comes from the overwrite field, which starts as false. A test that doesn't set it
  // therefore answers No, and the save that asked has to stop.
  bool ConfirmOverwriteChanged(const std::string& path) override {
    log.push_back("changed " + path);
    return overwrite;
  }
  Lines log;
  bool overwrite = false;
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { mEditor.SetView(&mView); }
  // An effect file in the test folder, loaded as a layer.
  std::string AddEffect(const std::string& name, const std::string& text) {
    const std::string path = (mDir / (name + ".lua")).string();
    Spill(path, text);
    // Loading this way selects the new layer and puts its text on the page, but adds no row to the
    // history. Tests can therefore type straight after it, and some count history rows without
    // calling Clear first.
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect) << path;
    return path;
  }
  // The user types at a position: the page changes, then tells the editor.
  void Type(int position, const std::string& text) {
    // The page has to change before the hook is told, because the notice stands for an insertion
    // that has already happened and the layer's text is then expected to equal the page's.
    mPage.InsertText(position, text);
    HandleScriptChange(mEditor, kModInsertText | kPerformedUser, position, int(text.size()), text);
  }
  // A deletion is announced twice. The first notice comes while the bytes are still on the page
  // and passes no text, so this is the moment when the removed bytes can still be read for undo.
  // The second comes after the removal and brings the layer's text up to date. Swapping the first
  // two steps would lose the bytes that undo has to put back.
  void Delete(int position, int length) {
    HandleScriptChange(mEditor, kModBeforeDelete | kPerformedUser, position, length, "");
    mPage.DeleteRange(position, length);
    HandleScriptChange(mEditor, kModDeleteText | kPerformedUser, position, length, "");
  }
  TLayer& Layer(int i) { return mEditor.GetLayers().Get(i); }
  Lines Labels() {
    Lines labels;
    for (int i = 0; i < mEditor.GetHistory().GetCount(); ++i) labels.push_back(mEditor.GetHistory().GetLabel(i));
    return labels;
  }
  // A system's spec takes one of two forms: the path of the file it was loaded from, or the whole
  // script text it was last run with. Tests use the difference to see whether a system was
  // restarted from disk or ran the layer's current text.
  std::string SpecOf(int system) { return mPreview.GetSystem(system)->GetSpec().CStr(); }

  TTestFolder mFolder;
  // This is a reference into mFolder, as mOutput is into mOutputLines, so each owner has to be
  // declared before its reference.
  const fs::path& mDir = mFolder.Dir();
  TOutputLines mOutputLines;
  Lines& mOutput = mOutputLines.Get();
  TViewLog mView;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  // Built from the addresses of mPreview and mPage, so it is declared after both. Members are
  // destroyed in reverse order, so the editor also goes before the two objects it was given.
  TEditor mEditor{&mPreview, &mPage};
};

TEST_F(EditorTest, TypedCharactersAreOneAddTextRowEachAndUndoOneByOne) {
  AddEffect("a", "-- a\n");
  mEditor.GetHistory().Clear();
  // The three insertions adjoin each other at positions 0, 1 and 2, the case where a history that
  // merged neighbouring edits would show a single row instead of three.
  Type(0, "x"), Type(1, "y"), Type(2, "z");
  EXPECT_EQ(Labels(), (Lines{"Add text", "Add text", "Add text"}));
  EXPECT_EQ(Layer(0).text, "xyz-- a\n");
  for (const char* expected : {"xy-- a\n", "x-- a\n", "-- a\n"}) {
    mEditor.GetHistory().Undo();
    EXPECT_EQ(mPage.GetText(), expected);
    EXPECT_EQ(Layer(0).text, mPage.GetText()) << "the layer follows the page";
  }
  // Undone rows stay in the list so that they can be redone; undo moves the position in the
  // history without shortening it. A count above 3 would mean that the page changes made by undo
  // had been recorded as new edits.
  EXPECT_EQ(mEditor.GetHistory().GetCount(), 3) << "undoing records nothing";
  EXPECT_TRUE(mEditor.IsRecording());
}

TEST_F(EditorTest, UndoingADeletionPutsTheBytesBackAndRedoRemovesThemAgain) {
  AddEffect("a", "abcdef");
  mEditor.GetHistory().Clear();
  // Three bytes from position 1 of "abcdef" are "bcd", which leaves "aef".
  Delete(1, 3);
  EXPECT_EQ(Labels(), Lines{"delete text"});
  EXPECT_EQ(Layer(0).text, "aef");
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mPage.GetText(), "abcdef");
  EXPECT_EQ(Layer(0).text, "abcdef");
  mEditor.GetHistory().Redo();
  EXPECT_EQ(mPage.GetText(), "aef");
  EXPECT_EQ(Layer(0).text, "aef");
}

TEST_F(EditorTest, TheHookRecordsOnlyTheUsersOwnEditsWhileRecordingIsOn) {
  AddEffect("a", "abc");
  mEditor.GetHistory().Clear();
  // A row is expected when the type is an insertion or a coming deletion made by the user, with or
  // without the start mark. Other bits next to these prevent recording, so the hook cannot simply
  // test whether the user bit is set.
  const struct {
    int type;
    bool records;
  } cases[] = {
      {kModInsertText | kPerformedUser, true},
      {kModInsertText | kPerformedUser | kStartAction, true},  // newer controls mark the first step
      {kModBeforeDelete | kPerformedUser | kStartAction, true},
      {kModInsertText | 0x20, false},                          // the control's own undo
      {kModInsertText | 0x40, false},                          // its redo
      {kModInsertText | kPerformedUser | 0x100000, false},     // further flags
      {kModDeleteText | kPerformedUser, false},                // only refreshes the layer
      {0x04 | kPerformedUser, false},                          // a style change
  };
  for (const auto& c : cases) {
    const int before = mEditor.GetHistory().GetCount();
    // The hook is called directly, without changing the page, so this loop checks only whether a
    // history row appears. The count is taken anew for each case because the recorded rows pile
    // up.
    HandleScriptChange(mEditor, c.type, 0, 1, "a");
    EXPECT_EQ(mEditor.GetHistory().GetCount() - before, c.records ? 1 : 0) << std::hex << c.type;
  }
  const int before = mEditor.GetHistory().GetCount();
  mEditor.SetRecording(false);
  HandleScriptChange(mEditor, kModInsertText | kPerformedUser, 0, 1, "a");
  EXPECT_EQ(mEditor.GetHistory().GetCount(), before) << "recording off";
}

TEST_F(EditorTest, ATextActionUndoneAfterSwitchingLayersEditsItsOwnLayerOnly) {
  AddEffect("a", "AAAA");
  AddEffect("b", "BBBB");
  mEditor.GetLayers().SelectLayer(0);
  mEditor.GetHistory().Clear();
  // The text goes into the middle, "AA" + "xy" + "AA", so an undo applied to the wrong layer would
  // show up as a damaged "BBBB".
  Type(2, "xy");
  EXPECT_EQ(Layer(0).text, "AAxyAA");
  mEditor.GetLayers().SelectLayer(1);
  // Layer 1 is on the page now, while the action belongs to layer 0. Undo therefore has to edit
  // the stored text of layer 0 and not the page, and the same holds for the redo below.
  mEditor.GetHistory().Undo();
  EXPECT_EQ(Layer(0).text, "AAAA") << "the action's own layer";
  EXPECT_EQ(Layer(1).text, "BBBB") << "the shown layer is untouched";
  EXPECT_EQ(mPage.GetText(), "BBBB");
  mEditor.GetHistory().Redo();
  EXPECT_EQ(Layer(0).text, "AAxyAA");
  EXPECT_EQ(mPage.GetText(), "BBBB");
}

TEST_F(EditorTest, ASliderChangeUndoesAndRedoesTextCaretControlAndRerun) {
  AddEffect("a", "old");
  mEditor.GetHistory().Clear();
  // The caret is placed inside the old text so that the checks can see that replacing the whole
  // page keeps it: it stays at 2 after the change.
  mPage.GotoPos(2);
  mView.log.clear();
  // Control 3 goes from position 10 with value 1.5 to position 20 with value 2.5, and the text
  // from "old" to "new text". Recording an action also carries it out, which is why the layer,
  // page and control are expected to have changed already.
  mEditor.Record<ChangeSliderAction>(3, 10, 20, 1.5f, 2.5f, 0, "old", "new text");
  EXPECT_EQ(Labels(), Lines{"Change slider"});
  EXPECT_EQ(Layer(0).text, "new text");
  EXPECT_EQ(mPage.GetText(), "new text");
  EXPECT_EQ(mPage.GetCurrentPos(), 2);
  // Making a slider change only starts a countdown to the rerun. Undoing it is different: the
  // preview has the old text straight away, as the check of the spec below shows.
  EXPECT_EQ(mEditor.GetTick().GetRerunCountdown(), 5);
  EXPECT_EQ(mView.log, Lines{"slider 3 20 250"});
  mView.log.clear();
  mEditor.GetHistory().Undo();
  EXPECT_EQ(Layer(0).text, "old");
  EXPECT_EQ(mPage.GetText(), "old");
  EXPECT_EQ(mPage.GetCurrentPos(), 1) << "one byte before the stored caret";
  EXPECT_EQ(mView.log, Lines{"slider 3 10 150"});
  EXPECT_EQ(SpecOf(0), "old") << "the preview ran the old text at once";
  EXPECT_TRUE(mEditor.IsRecording());
}

TEST_F(EditorTest, ColourAndChoiceActionsSetTheirControlsAndKeepTheirLabels) {
  AddEffect("a", "x");
  mEditor.GetHistory().Clear();
  mView.log.clear();
  // The first new colour component is 261 on purpose. It reaches the control as 5, which is 261
  // modulo 256, so components wrap to one byte and are not clamped to 255.
  mEditor.Record<ChangeColorPickAction>(1, 0, 1, 2, 3, 4, 256 + 5, 6, 7, 8, "x", "y");
  mEditor.Record<ChangeChoicePickAction>(0, 0, 2, 1, "y", "z");
  // The graph action tells the view nothing, so the expected log holds only the colour and choice
  // entries.
  mEditor.Record<ChangeGraphEditAction>(0, 0, "z", "w");
  EXPECT_EQ(Labels(), (Lines{"Change color picker", "Change texture picker", "Change graph"}));
  EXPECT_EQ(SpecOf(0), "w") << "property actions other than sliders run at once";
  // Jumping to -1 undoes back to before the first row, newest first. The log thus shows both new
  // values in the order they were made, then the old choice row 2, then the old colour 1,2,3,4.
  mEditor.GetHistory().JumpTo(-1);
  EXPECT_EQ(mView.log, (Lines{"color 1 5,6,7,8", "choice 0 1", "choice 0 2", "color 1 1,2,3,4"}));
  EXPECT_EQ(Layer(0).text, "x");
}

TEST_F(EditorTest, APropertyActionOfAnotherLayerLeavesThePageAndControlsAlone) {
  AddEffect("a", "a1");
  AddEffect("b", "b1");
  mEditor.GetLayers().SelectLayer(1);
  // The action belongs to layer 0 while layer 1 is selected. The text and the system of layer 0
  // take the new script at once, but the page has to keep showing "b1"; writing "a2" there would
  // put one layer's script into another.
  mEditor.Record<ChangeTexturePickAction>(0, 0, "t1", "t2", "a1", "a2");
  EXPECT_EQ(Layer(0).text, "a2");
  EXPECT_EQ(mPage.GetText(), "b1");
  EXPECT_EQ(SpecOf(0), "a2");
}

TEST_F(EditorTest, MovingLayersKeepsRowsAndSystemsInStep) {
  const std::string a = AddEffect("a", Effect(1));
  const std::string b = AddEffect("b", Effect(2));
  const std::string c = AddEffect("c", Effect(3));
  mEditor.GetHistory().Clear();
  // Layer a is hidden and then edited before it is moved, so the test can follow three things that
  // have to travel with it: its check mark, its unsaved text and its selection.
  mEditor.GetLayers().SetVisible(0, false);
  mEditor.GetLayers().SelectLayer(0);
  Type(0, "-- edited\n");
  mEditor.GetLayers().MoveSelectedDown();
  EXPECT_EQ(Labels().back(), "Move Layer Order");
  ASSERT_EQ(mPreview.GetSystemCount(), 3);
  EXPECT_EQ(Layer(0).name, "b");
  EXPECT_EQ(Layer(1).name, "a");
  EXPECT_EQ(mEditor.GetLayers().GetSelected(), 1);
  EXPECT_EQ(SpecOf(0), b) << "other systems restart from their files";
  EXPECT_EQ(SpecOf(1), "-- edited\n" + Effect(1)) << "the moved layer runs its current text";
  EXPECT_EQ(SpecOf(2), c);
  EXPECT_FALSE(mPreview.GetSystem(1)->IsVisible()) << "the check mark moves with the layer";
  EXPECT_TRUE(mPreview.GetSystem(0)->IsVisible());
  // Only the move is undone; the typed line is an older row and stays. Row 1 holds layer b again,
  // and its system is once more loaded from b's path.
  mEditor.GetHistory().Undo();
  EXPECT_EQ(Layer(0).name, "a");
  EXPECT_EQ(SpecOf(1), b);
}

TEST_F(EditorTest, MovingTheFirstLayerUpOrTheLastDownRecordsNothing) {
  AddEffect("a", Effect(1));
  AddEffect("b", Effect(2));
  mEditor.GetHistory().Clear();
  mEditor.GetLayers().SelectLayer(0);
  mEditor.GetLayers().MoveSelectedUp();
  mEditor.GetLayers().SelectLayer(1);
  mEditor.GetLayers().MoveSelectedDown();
  // A move that has nowhere to go must not leave a row, or the next undo would appear to do
  // nothing.
  EXPECT_EQ(mEditor.GetHistory().GetCount(), 0);
  EXPECT_EQ(Layer(0).name, "a");
}

TEST_F(EditorTest, ALayerWhoseFileIsGoneKeepsAnEmptySystemWhenTheLayersMove) {
  const std::string a = AddEffect("a", Effect(1));
  AddEffect("b", Effect(2));
  const std::string c = AddEffect("c", Effect(3));
  fs::remove(a);
  // Layer c moves from row 2 to row 1, giving the order a, c, b. The systems that were not moved
  // restart from their files, and a's file no longer exists. Its system has to stay as an empty
  // one at index 0, because dropping it would shift the others and pair each later row with the
  // wrong system.
  mEditor.GetLayers().MoveLayer(2, 1);
  ASSERT_EQ(mPreview.GetSystemCount(), 3) << "one system per layer";
  EXPECT_EQ(SpecOf(0), "");
  EXPECT_EQ(SpecOf(2), (mDir / "b.lua").string());
  EXPECT_EQ(SpecOf(1), Effect(3)) << "the moved layer is the one its row names";
}

TEST_F(EditorTest, DeletingLayersSelectsTheFirstAndTheLastLeavesNothingSelected) {
  AddEffect("a", Effect(1));
  AddEffect("b", Effect(2));
  // Deleting row 0 moves layer b up to row 0, so the selection is still index 0 but now means
  // another layer, and the page has to be filled with b's text.
  mEditor.GetLayers().DeleteLayer(0);
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 1);
  EXPECT_EQ(mPreview.GetSystemCount(), 1);
  EXPECT_EQ(mEditor.GetLayers().GetSelected(), 0);
  EXPECT_EQ(mPage.GetText(), Effect(2)) << "the page shows the selected layer";
  mEditor.GetLayers().DeleteLayer(0);
  EXPECT_EQ(mEditor.GetLayers().GetSelected(), -1);
  EXPECT_EQ(mPreview.GetSystemCount(), 0);
  EXPECT_EQ(mPage.GetText(), "");
  Type(0, "q");  // typing into an empty page stores into no layer
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 0);
}

TEST_F(EditorTest, ClosingLayersInAnyOrderKeepsTheRestInStepWithTheirSystems) {
  // Rows closed one after another (indices at the time), until none is left.
  const std::vector<std::vector<int>> orders = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  // Three rows can be closed in six orders, and the six lists cover them all. For example {1, 1,
  // 0} closes b, then c, which has moved up to row 1, then a.
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    // The rounds share one fixture. Files with the same paths are loaded again each time, so the
    // layers of the round before have to go first.
    mEditor.GetLayers().DeleteAll();
    std::vector<std::string> open = {AddEffect("a", Effect(1)), AddEffect("b", Effect(2)), AddEffect("c", Effect(3))};
    for (int row : order) {
      mEditor.GetLayers().SelectLayer(row);
      mEditor.GetLayers().DeleteLayer(row);
      // The list of paths is shortened in the same way as the layers, so index i in it names the
      // file that row i and system i should now have.
      open.erase(open.begin() + row);
      ASSERT_EQ(mEditor.GetLayers().GetCount(), int(open.size()));
      ASSERT_EQ(mPreview.GetSystemCount(), int(open.size())) << "one system per layer";
      // Each system still plays its own layer: loaded from its file or run from its text.
      for (int i = 0; i < int(open.size()); ++i) {
        EXPECT_EQ(Layer(i).path, open[size_t(i)]);
        const std::string spec = SpecOf(i);
        EXPECT_TRUE(spec == open[size_t(i)] || spec == Slurp(open[size_t(i)])) << "system " << i << ": " << spec;
      }
      EXPECT_EQ(mEditor.GetLayers().GetSelected(), open.empty() ? -1 : 0);
      EXPECT_EQ(mPage.GetText(), open.empty() ? "" : Slurp(open[0]));
    }
  }
}

TEST_F(EditorTest, AddLayerUndoesAndRedoesFromTheFile) {
  const std::string path = (mDir / "a.lua").string();
  Spill(path, Effect(1));
  mEditor.Record<AddLayerAction>(path);
  EXPECT_EQ(Labels(), Lines{"Add Layer"});
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 1);
  Type(0, "--x\n");
  // Typing added a second row, so this undoes the typing and then the adding of the layer.
  mEditor.GetHistory().JumpTo(-1);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 0);
  EXPECT_EQ(mPreview.GetSystemCount(), 0);
  Spill(path, Effect(2));
  // This redoes one row only, the adding of the layer. The typed "--x" belongs to the next row and
  // does not come back, so the text is exactly what the file holds now.
  mEditor.GetHistory().Redo();
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 1);
  EXPECT_EQ(Layer(0).text, Effect(2)) << "read again from disk";
}

TEST_F(EditorTest, AFileThatDoesNotLoadAddsNoLayerAndItsUndoRemovesNothing) {
  AddEffect("a", Effect(1));
  // Recording the action directly leaves a row even though the file is missing. Its undo has to
  // know that no layer was added; removing the last layer regardless would take layer a away.
  mEditor.Record<AddLayerAction>((mDir / "missing.lua").string());
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1);
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1) << "layer a stays";
}

TEST_F(EditorTest, AnAddLayerThatIsRefusedRecordsNothing) {
  AddEffect("a", Effect(1));
  std::string binary(4000, '\0');
  unsigned seed = 99;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same bytes on each
  // run, so a failure can be repeated.
  for (char& c : binary) c = char((seed = seed * 1103515245u + 12345u) >> 16);
  Spill(mDir / "x.lua", binary);
  Spill(mDir / "empty.lua", "");
  for (const char* name : {"x.lua", "empty.lua", "missing.lua"}) {
    const std::string path = (mDir / name).string();
    mView.log.clear();
    // Unlike recording an AddLayerAction directly, this call leaves no history row for a file that
    // it refuses.
    mEditor.GetLayers().AddLayerFile(path);
    EXPECT_EQ(mEditor.GetHistory().GetCount(), 0) << name << ": no row to redo the error from";
    EXPECT_EQ(mEditor.GetLayers().GetCount(), 1) << name;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the line begins with this text.
    EXPECT_EQ(mOutput.back().rfind("ERROR: Couldn't load particle " + path + ": ", 0), 0u) << mOutput.back();
    EXPECT_EQ(mView.log.size(), 1u) << name << ": told once";
  }
  const std::string b = (mDir / "b.lua").string();
  Spill(b, Effect(2));
  mEditor.GetLayers().AddLayerFile(b);
  EXPECT_EQ(Labels(), Lines{"Add Layer"});
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 2);
}

TEST_F(EditorTest, AFileThatIsALayerAlreadyIsSelectedNotAddedAgain) {
  const std::string a = AddEffect("a", Effect(1));
  AddEffect("b", Effect(2));
  // The link points back at the folder it lies in, so "again/a.lua" reaches the same file as a.lua
  // by a different path text.
  fs::create_directory_symlink(mDir, mDir / "again");
  fs::create_symlink(a, mDir / "link.lua");
  // The same file by its own path, through a linked folder and through a linked file.
  for (const fs::path& path : {fs::path(a), mDir / "again" / "a.lua", mDir / "link.lua"}) {
    // Layer 1 is selected first in each round, so the check for selection 0 proves that the call
    // moved the selection to the layer already open.
    mEditor.GetLayers().SelectLayer(1);
    mEditor.GetLayers().AddLayerFile(path.string());
    EXPECT_EQ(mEditor.GetLayers().GetCount(), 2) << path;
    EXPECT_EQ(mEditor.GetLayers().GetSelected(), 0) << path;
    EXPECT_EQ(mEditor.GetHistory().GetCount(), 0) << path;
    // Two lines are printed, so this one is the last but one. It quotes the path as the user gave
    // it, while the layer is called by its own name.
    EXPECT_EQ(mOutput[mOutput.size() - 2], "File [" + path.string() + "] is already open as layer a") << path;
    EXPECT_EQ(mOutput.back(), "a particle system selected");
  }
}

// Layers are one file by the file, not by the path's text: a link, a linked folder,
// thousands of "./" steps and ".." all name the layer's file, also while the file is
// gone (a save onto it by another spelling still asks about the layer).
TEST_F(EditorTest, OneFileIsOneLayerByAnySpellingEvenWhileItIsGone) {
  const std::string a = AddEffect("a", Effect(1));
  AddEffect("b", Effect(2));
  fs::create_directory(mDir / "sub");
  fs::create_directory_symlink(mDir, mDir / "again");
  fs::create_symlink(a, mDir / "link.lua");
  std::string dots = mDir.string();
  // This adds 1000 times "/.", about 2000 characters that don't change which folder is meant.
  // Comparing path texts would fail here, as it would for the links.
  for (int i = 0; i < 1000; ++i) dots += "/.";
  const std::string spellings[] = {a, (mDir / "again" / "a.lua").string(), (mDir / "link.lua").string(),
                                   (mDir / "sub" / ".." / "a.lua").string(), dots + "/a.lua"};
  for (const std::string& path : spellings) EXPECT_EQ(mEditor.GetLayers().FindPath(path), 0) << path;

  // With the file gone there is nothing on disk left to compare, so the remaining spellings have
  // to be matched by where they lead. Both lead through folders that still exist.
  fs::remove(a);
  for (const std::string& path : {spellings[3], spellings[4]}) {
    EXPECT_EQ(mEditor.GetLayers().FindPath(path), 0) << path << ": gone, still the layer's file";
    mEditor.GetLayers().SelectLayer(1);
    EXPECT_FALSE(mEditor.GetLayers().SaveLayerAs(1, path)) << path << ": asked about layer a, and not answered";
    EXPECT_FALSE(fs::exists(a)) << path;
    // The message counts rows from 1, so layer a at index 0 is "row 1".
    EXPECT_EQ(mOutput.back().rfind("Save cancelled: the file [" + path + "] is open as layer a (row 1)", 0), 0u)
        << mOutput.back();
  }
}

TEST_F(EditorTest, ALayerWithoutAFileOfItsOwnIsNeverWrittenUnderItsName) {
  // As the built-in effect: loaded by a bare name, held in memory.
  const fs::path folder = mDir / "cwd";
  fs::create_directory(folder);
  const fs::path was = fs::current_path();
  // The current folder belongs to the whole process, so it is put back below before the results
  // are examined. Only checks that let the test go on stand in between, so a failed one cannot
  // skip that step.
  fs::current_path(folder);
  AddEffect("a", Effect(1));
  Layer(0).path = "a.lua";
  // A bare name would otherwise be taken relative to the current folder, and a save would create
  // a.lua there. Clearing this flag marks the path as a name only, so saving has to be refused.
  Layer(0).hasFile = false;
  Type(0, "--x\n");
  mView.log.clear();
  EXPECT_FALSE(mEditor.GetLayers().SaveCurrent());
  EXPECT_FALSE(mEditor.GetLayers().SaveAll());
  fs::current_path(was);
  EXPECT_TRUE(fs::is_empty(folder)) << "nothing lands in the current folder";
  EXPECT_EQ(mOutput.back(), "Error: Couldn't write to file [a.lua]");
  // One message comes from SaveCurrent and one from SaveAll: both refuse and both tell the user.
  ASSERT_EQ(mView.log.size(), 2u);
  EXPECT_EQ(mView.log[0], "error a has no file of its own: save it with Save System As.");
  EXPECT_TRUE(Layer(0).IsModified());
  // Given a name, it is a file like any other.
  ASSERT_TRUE(mEditor.GetLayers().SaveLayerAs(0, (mDir / "named").string()));
  EXPECT_TRUE(Layer(0).hasFile);
  Type(0, "--y\n");
  EXPECT_TRUE(mEditor.GetLayers().SaveCurrent());
  EXPECT_EQ(Slurp(mDir / "named.lua"), "--y\n--x\n" + Effect(1));
}

TEST_F(EditorTest, AFileThatIsNotScriptTextIsReportedAndNeverBecomesALayer) {
  AddEffect("a", Effect(1));
  std::string random(20000, '\0');
  unsigned seed = 12345;
  for (char& c : random) c = char((seed = seed * 1103515245u + 12345u) >> 16);
  // Each reason has to appear both in what the view is told and in what EffectFileProblem returns.
  // The two UTF-16 samples contain zero bytes, so their length of 6 is passed explicitly; without
  // it the string would end at the first zero.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"random", random, "binary data"},
      {"empty", "", "is empty"},
      {"nul", Effect(1) + std::string(1, '\0') + "x", "binary data (byte 0 at offset"},
      {"escape", "\x1bLua" + Effect(1), "binary data (byte 27 at offset 0)"},
      {"utf16le", std::string("\xFF\xFE-\0-\0", 6), "UTF-16 text"},
      {"utf16be", std::string("\xFE\xFF\0-\0-", 6), "UTF-16 text"},
  };
  for (const auto& c : cases) {
    const std::string path = (mDir / (std::string(c.name) + ".lua")).string();
    Spill(path, c.bytes);
    mView.log.clear();
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadFailed) << c.name;
    EXPECT_EQ(mEditor.GetLayers().GetCount(), 1) << c.name;
    // A refused file must not leave a system behind either, or layers and systems would no longer
    // match by index.
    EXPECT_EQ(mPreview.GetSystemCount(), 1) << c.name;
    EXPECT_EQ(mOutput.back().rfind("ERROR: Couldn't load particle " + path + ": ", 0), 0u) << mOutput.back();
    ASSERT_EQ(mView.log.size(), 1u) << c.name;
    EXPECT_NE(mView.log[0].find(c.reason), std::string::npos) << mView.log[0];
    EXPECT_EQ(EffectFileProblem(path).find(c.reason) != std::string::npos, true) << c.name;
    EXPECT_TRUE(Slurp(path) == c.bytes) << c.name << " is left as it was";
  }
  // Text with tabs, carriage returns, form feeds and 8-bit bytes is script text.
  const std::string text = "-- caf\xE9\r\n\f\tlocal x = 1\r\n" + Effect(2);
  EXPECT_EQ(ScriptTextProblem(text), "");
  AddEffect("b", text);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 2);
}

TEST_F(EditorTest, EffectFileProblemsSayWhyAFileCannotBeOpened) {
  fs::create_directory(mDir / "folder.lua");
  // A plain open of a pipe for reading waits until something writes to it. The kind of file
  // therefore has to be known before it is opened, or the check could hang.
  mkfifo((mDir / "pipe.lua").c_str(), 0644);
  Spill(mDir / "good.lua", Effect(1));
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {
      {"missing.lua", "The file does not exist."},
      {"folder.lua", "The path is a folder."},
      {"pipe.lua", "The path is not a regular file."},
      {"good.lua", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EffectFileProblem((mDir / c.name).string()), c.problem) << c.name;
  // Checked before anything is loaded: the open layer stays, and the user is told.
  AddEffect("open", Effect(2));
  mView.log.clear();
  EXPECT_FALSE(mEditor.GetLayers().CheckLoadable((mDir / "missing.lua").string()));
  EXPECT_EQ(mView.log, Lines{"error Couldn't load the file [" + (mDir / "missing.lua").string() +
                             "].\n\nThe file does not exist."});
  EXPECT_EQ(mOutput.back(), "ERROR: Couldn't load particle " + (mDir / "missing.lua").string() + ": The file does not exist.");
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1);
  EXPECT_TRUE(mEditor.GetLayers().CheckLoadable((mDir / "good.lua").string()));
  fs::permissions(mDir, fs::perms::owner_all | fs::perms::others_exec);
  // The owner may write but no one may read, while the folder still lets others pass through. The
  // check is run as an unprivileged user because root could read the file regardless. The function
  // returns an empty text when all is well and otherwise a description that shows up in the
  // failure.
  fs::permissions(mDir / "good.lua", fs::perms::owner_write);
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              const std::string problem = EffectFileProblem((mDir / "good.lua").string());
              return problem.rfind("The file cannot be read (", 0) == 0 ? "" : "problem: " + problem;
            }),
            "");
}

// An effect in a game's pack that another program cut short: the layer is refused with the
// reason, never loaded from what the cut left or reported as a file not found.
TEST_F(EditorTest, AnEffectOfAPackCutOnDiskIsRefusedWithTheReason) {
  const std::string pack = (mDir / "game.qop").string();
  WriteBytes(pack, BuildPack({{"fx.lua", Effect(1)}}));
  MountFolder(mDir.string().c_str(), ".");
  // The pack is cut only after it has been mounted, so its entry fx.lua is already known by name
  // and the trouble appears when the contents are read. The message has to name the pack and not
  // claim that the effect is missing.
  ASSERT_EQ(truncate(pack.c_str(), 0), 0);
  EXPECT_EQ(mEditor.GetLayers().LoadLayer("fx.lua", false), TLayerList::kLoadFailed);
  ASSERT_FALSE(mOutput.empty());
  EXPECT_EQ(mOutput.back(),
            "ERROR: Couldn't load particle fx.lua: The file cannot be read: the pack changed on disk (" + pack + ").");
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 0);
}

TEST_F(EditorTest, SaveAsNaming) {
  // Another ending is kept and not replaced, so fire.txt becomes fire.txt.lua. An ending that is
  // already there counts in any letter case and keeps its spelling, so fire.LuA stays as it is.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/x/fire", "/x/fire.lua"},       {"/x/fire.txt", "/x/fire.txt.lua"}, {"/x/fire.lua", "/x/fire.lua"},
      {"/x/fire.LuA", "/x/fire.LuA"},   {"/x/my.lua.d/fire", "/x/my.lua.d/fire"},
  };
  for (const auto& c : cases) EXPECT_EQ(TLayerList::SaveAsPath(c.in), c.out) << c.in;
}

TEST_F(EditorTest, SaveAsWritesTheFileAndRenamesTheLayer) {
  AddEffect("a", Effect(1));
  Type(0, "--new\n");
  ASSERT_TRUE(mEditor.GetLayers().SaveLayerAs(0, (mDir / "fire").string()));
  EXPECT_EQ(Slurp(mDir / "fire.lua"), "--new\n" + Effect(1));
  EXPECT_EQ(Layer(0).name, "fire");
  EXPECT_EQ(Layer(0).path, (mDir / "fire.lua").string());
  EXPECT_FALSE(Layer(0).IsModified());
  EXPECT_EQ(mOutput.back(), "Saved file [" + (mDir / "fire.lua").string() + "]");
}

TEST_F(EditorTest, AFailedSaveReportsAndLeavesTheLayerModified) {
  AddEffect("a", Effect(1));
  Type(0, "--new\n");
  // The path is pointed at a folder that doesn't exist, which makes the write fail whatever rights
  // the test runs with. The layer has to stay modified, since its new text is still nowhere on
  // disk.
  Layer(0).path = (mDir / "no such folder" / "a.lua").string();
  EXPECT_FALSE(mEditor.GetLayers().SaveCurrent());
  EXPECT_EQ(mOutput.back(), "Error: Couldn't write to file [" + Layer(0).path + "]");
  EXPECT_TRUE(Layer(0).IsModified());
}

TEST_F(EditorTest, AWriteThatFailsHalfwayLeavesTheOldFileIntact) {
  const std::string path = AddEffect("a", Effect(1));
  // The new text is over 4096 bytes, far above the limit of 16 set below, so the failure comes
  // during the writing and not when the file is opened.
  Type(0, std::string(4096, '-') + "\n");
  mView.log.clear();
  bool saved;
  {
    // Files of this process may grow to 16 bytes only: the write of the new text fails.
    TFileSizeLimit limit(16);
    // The limit lasts only for this block. The result is kept in a variable declared outside it,
    // so that the checks and the second save below, which has to succeed, run without the limit.
    saved = mEditor.GetLayers().SaveCurrent();
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(Slurp(path), Effect(1));
  EXPECT_EQ(FolderNames(mDir.string()), Lines{"a.lua"}) << "no temporary file is left behind";
  EXPECT_EQ(mOutput.back(), "Error: Couldn't write to file [" + path + "]");
  ASSERT_EQ(mView.log.size(), 1u);
  EXPECT_EQ(mView.log[0].rfind("error Couldn't write to file [" + path + "]: writing failed (", 0), 0u) << mView.log[0];
  EXPECT_TRUE(Layer(0).IsModified());
  EXPECT_TRUE(mEditor.GetLayers().SaveCurrent());
  EXPECT_EQ(Slurp(path), Layer(0).text);
}

TEST_F(EditorTest, TabsAndLineEndsAreSavedAsTheFileHadThem) {
  for (const std::string& text : Lines{"\t-- tab\n" + Effect(1), "-- crlf\r\n\tSetNumParticles(2)\r\n"}) {
    const std::string path = AddEffect("a", text);
    EXPECT_EQ(Layer(0).text, text);
    EXPECT_FALSE(Layer(0).IsModified());
    // The text was not edited, so this save has to give back the very bytes that were loaded.
    // Turning tabs into spaces or CRLF into LF anywhere between file, page and layer would show
    // here.
    ASSERT_TRUE(mEditor.GetLayers().SaveCurrent());
    EXPECT_EQ(Slurp(path), text);
    mEditor.GetLayers().DeleteAll();
  }
}

TEST_F(EditorTest, ASaveAsksFirstOnlyWhenAnotherProgramChangedTheFile) {
  // An empty string means that the file is left alone, which is different from null. A removed
  // file is simply written again without a question, as there are no foreign changes to lose, so
  // the view's answer of false doesn't matter there.
  const struct {
    const char* name;
    const char* onDisk;  // what another program left there; null: the file was removed
    bool overwrite;
    bool asked, saved;
  } cases[] = {
      {"untouched", "", false, false, true},
      {"appended", "-- more\n", false, true, false},
      {"appended", "-- more\n", true, true, true},
      {"removed", nullptr, false, false, true},
  };
  for (const auto& c : cases) {
    const std::string path = AddEffect("a", Effect(1));
    Type(0, "--mine\n");
    if (!c.onDisk) fs::remove(path);
    else if (*c.onDisk) std::ofstream(path, std::ios::app) << c.onDisk;
    // This is taken after the other program's change, so a cancelled save can be shown to have
    // kept that change and not just the original text.
    const std::string before = c.onDisk ? Slurp(path) : "";
    mView.log.clear();
    mView.overwrite = c.overwrite;
    EXPECT_EQ(mEditor.GetLayers().SaveCurrent(), c.saved) << c.name;
    EXPECT_EQ(mView.log, c.asked ? Lines{"changed " + path} : Lines{}) << c.name;
    EXPECT_EQ(Slurp(path), c.saved ? "--mine\n" + Effect(1) : before) << c.name;
    EXPECT_EQ(Layer(0).IsModified(), !c.saved) << c.name;
    if (!c.saved) {
      EXPECT_EQ(mOutput.back(), "Save cancelled: the file [" + path + "] was changed by another program") << c.name;
    } else {
      // The file is the layer's again: the next save asks nothing.
      mView.log.clear();
      // A successful save has to renew what the layer remembers about its file. If it kept the old
      // state, the layer's own write would look like another program's change and be asked about.
      EXPECT_TRUE(mEditor.GetLayers().SaveCurrent()) << c.name;
      EXPECT_EQ(mView.log, Lines{}) << c.name;
    }
    mEditor.GetLayers().DeleteAll();
  }
}

TEST_F(EditorTest, SavingThroughALinkWritesTheLinkedFileAndKeepsTheLink) {
  fs::create_directories(mDir / "real");
  Spill(mDir / "real" / "a.lua", Effect(1));
  // The target is relative, so it counts from the folder the link lies in and not from the current
  // folder.
  fs::create_symlink("real/a.lua", mDir / "a.lua");
  ASSERT_EQ(mEditor.GetLayers().LoadLayer((mDir / "a.lua").string(), false), TLayerList::kLoadedEffect);
  Type(0, "--mine\n");
  ASSERT_TRUE(mEditor.GetLayers().SaveCurrent()) << mOutput.back();
  EXPECT_EQ(Slurp(mDir / "real" / "a.lua"), "--mine\n" + Effect(1));
  // Writing a new file and renaming it onto the given path would replace the link with a plain
  // file. The save therefore has to act on the file the link leads to.
  EXPECT_TRUE(fs::is_symlink(mDir / "a.lua"));
  EXPECT_EQ(FolderNames((mDir / "real").string()), Lines{"a.lua"}) << "nothing left beside the file";
  // A link whose file is gone is refused, not replaced by a file.
  fs::remove(mDir / "real" / "a.lua");
  EXPECT_FALSE(mEditor.GetLayers().SaveCurrent());
  EXPECT_TRUE(fs::is_symlink(mDir / "a.lua"));
}

// Root writes whatever the modes say: these saves run as an ordinary user.
class EditorSaveAsUserTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Others get the right to pass through the test folder, so the ordinary user can reach "mine"
    // inside it but can neither list nor change the outer folder.
    fs::permissions(mDir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    mFolder = mDir / "mine";
    fs::create_directory(mFolder);
    GiveToUnprivilegedUser(mFolder.string());
  }
  // A layer loaded from the user's file, then edited.
  std::string EditedLayer(const std::string& name, fs::perms mode) {
    const std::string path = (mFolder / (name + ".lua")).string();
    Spill(path, Effect(1));
    GiveToUnprivilegedUser(path);
    // The mode is set after the file has been written and given away, because it may forbid
    // writing. Loading and typing follow in the test's own process; only the save itself is later
    // run as the other user.
    fs::permissions(path, mode);
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect);
    Type(0, "--edited\n");
    mView.log.clear();
    return path;
  }
  // This hides the base fixture's member of the same name, which has another type and owns the
  // whole test folder. mDir still refers to that outer folder, so "mine" lies inside mDir.
  fs::path mFolder;
};

TEST_F(EditorSaveAsUserTest, AWriteProtectedFileIsRefusedWithItsReasonAndLeftAlone) {
  const std::string path = EditedLayer("locked", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              if (mEditor.GetLayers().SaveCurrent()) return "saved";
              if (mOutput.back() != "Error: Couldn't write to file [" + path + "]") return "output: " + mOutput.back();
              // Exactly one message is expected, and it has to give the cause. The returned text
              // says which expectation failed, since the comparison with an empty text outside
              // shows nothing else.
              if (mView.log.size() != 1 || mView.log[0].find("write-protected") == std::string::npos)
                return "told: " + (mView.log.empty() ? std::string("nothing") : mView.log[0]);
              return Layer(0).IsModified() ? "" : "the layer counts as saved";
            }),
            "");
  EXPECT_EQ(Slurp(path), Effect(1));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(EditorSaveAsUserTest, AWritableFileInAReadOnlyFolderIsSavedInPlace) {
  const std::string path = EditedLayer("open", fs::perms::owner_read | fs::perms::owner_write);
  // Without write permission on the folder, no temporary file can be created or renamed there. The
  // save has to write into the existing file, which the user is allowed to do.
  fs::permissions(mFolder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                               fs::perms::others_exec);
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              if (!mEditor.GetLayers().SaveCurrent()) return "refused: " + mOutput.back();
              return mOutput.back() == "Saved file [" + path + "]" ? "" : "output: " + mOutput.back();
            }),
            "");
  // The folder is made writable again so that it can be cleaned up later, whatever the save did.
  fs::permissions(mFolder, fs::perms::owner_all);
  EXPECT_EQ(Slurp(path), "--edited\n" + Effect(1));
  EXPECT_EQ(FolderNames(mFolder.string()), Lines{"open.lua"});
}

TEST_F(EditorSaveAsUserTest, SavingAsOverAWriteProtectedFileFromAnyRowLeavesTheFileAndEveryLayer) {
  // The user said Yes to replacing someone else's file, which the user may not write.
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
  const std::string locked = (mFolder / "theirs.lua").string();
  Spill(locked, "-- theirs\n");
  GiveToUnprivilegedUser(locked);
  fs::permissions(locked, readOnly);
  // The elements of a braced list are evaluated from left to right, so the layers land in rows 0,
  // 1 and 2 in this order and paths[i] belongs to row i.
  const Lines paths = {EditedLayer("first", own), EditedLayer("middle", own), EditedLayer("last", own)};
  for (int row = 0; row < 3; ++row) {
    mEditor.GetLayers().SelectLayer(row);
    Type(0, "--row\n");
    mView.log.clear();
    EXPECT_EQ(RunUnprivileged([&]() -> std::string {
                if (mEditor.GetLayers().SaveLayerAs(row, locked)) return "saved";
                if (mOutput.back() != "Error: Couldn't write to file [" + locked + "]") return "output: " + mOutput.back();
                if (mView.log.size() != 1 || mView.log[0].find("write-protected") == std::string::npos)
                  return "told: " + (mView.log.empty() ? std::string("nothing") : mView.log[0]);
                return "";
              }),
              "")
        << "row " << row;
    EXPECT_EQ(Slurp(locked), "-- theirs\n") << "row " << row;
    EXPECT_EQ(mEditor.GetLayers().GetSelected(), row);
    // All three layers are checked after each refused save, not just the one being saved. None may
    // take the locked path or count as saved, and the files of all three still hold the unedited
    // script.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Layer(i).path, paths[size_t(i)]) << "row " << row << ", layer " << i;
      EXPECT_TRUE(Layer(i).IsModified()) << "row " << row << ", layer " << i;
      EXPECT_EQ(Slurp(paths[size_t(i)]), Effect(1)) << "row " << row << ", layer " << i;
    }
    // Each row is typed into once, in its own round, so the new line stands before the "--edited"
    // line from loading.
    EXPECT_EQ(Layer(row).text, "--row\n--edited\n" + Effect(1)) << "row " << row;
  }
  EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all, readOnly);
}

TEST_F(EditorTest, TheContainerHasOneCreateFxLinePerLayer) {
  AddEffect("a", Effect(1));
  AddEffect("b", Effect(2));
  // The third row of the matrix holds the system's position, here x 100 and y 200.
  mPreview.GetSystem(0)->GetDrawSpec().mMatrix[2] = TVec3(100, 200, 1);
  mPreview.GetSystem(1)->GetDrawSpec().mMatrix[2] = TVec3(-3.456f, 0, 1);
  std::string text, reason;
  ASSERT_TRUE(ContainerText(mEditor, (mDir / "fx.lua").string(), &text, &reason)) << reason;
  // Positions are written with two decimals and rounded, so -3.456 becomes -3.46. Effects in the
  // container's own folder are named without their folder.
  EXPECT_EQ(text,
            "CreateFx{spec=\"a.lua\",x=100.00,y=200.00,layer=0};\n"
            "CreateFx{spec=\"b.lua\",x=-3.46,y=0.00,layer=0};\n");
}

TEST_F(EditorTest, AContainerThatCannotBeWrittenSavesNoLayer) {
  AddEffect("a", Effect(1));
  Type(0, "--new\n");
  // The folder doesn't exist, so the container cannot be written. The edited layer must not reach
  // the disk in that case, and the failed path must not be remembered as the open container.
  const std::string path = (mDir / "missing" / "fx.lua").string();
  EXPECT_FALSE(SaveContainer(mEditor, path));
  EXPECT_EQ(mOutput.back(), "Couldn't save container file [" + path + "]");
  EXPECT_EQ(Slurp(mDir / "a.lua"), Effect(1));
  EXPECT_EQ(mEditor.GetLayers().GetContainerPath(), "");
}

TEST_F(EditorTest, AContainerSavedAndOpenedAgainGivesTheSameLayersPositionsAndTexts) {
  AddEffect("a", Effect(1));
  AddEffect("b", "-- tabs\tstay tabs\n" + Effect(2));
  mPreview.GetSystem(0)->GetDrawSpec().mMatrix[2] = TVec3(10, 20, 1);
  mPreview.GetSystem(1)->GetDrawSpec().mMatrix[2] = TVec3(-30.5f, 40, 1);
  Type(0, "-- edited\n");  // layer b is selected
  const std::string container = (mDir / "fx.lua").string();
  // Saving the container also saves its layers, which is why b.lua is expected to hold the typed
  // line afterwards.
  ASSERT_TRUE(SaveContainer(mEditor, container));
  EXPECT_EQ(mOutput.back(), "particle container file saved.");
  const std::string savedA = Slurp(mDir / "a.lua"), savedB = Slurp(mDir / "b.lua");
  EXPECT_EQ(savedB, "-- edited\n-- tabs\tstay tabs\n" + Effect(2));

  TAnimWindow preview(800, 600);
  TTextPage page;
  // A second editor with its own preview and page starts with no layers, so what it shows can have
  // come only from the files.
  TEditor reopened(&preview, &page);
  EXPECT_EQ(reopened.GetLayers().LoadLayer(container, false), TLayerList::kLoadedOther);
  ASSERT_EQ(reopened.GetLayers().GetCount(), 2);
  EXPECT_EQ(reopened.GetLayers().GetContainerPath(), container);
  EXPECT_EQ(reopened.GetLayers().Get(0).text, savedA);
  EXPECT_EQ(reopened.GetLayers().Get(1).text, savedB);
  EXPECT_EQ(reopened.GetHistory().GetCount(), 2) << "one Add Layer per line";
  EXPECT_EQ(reopened.GetLayers().GetSelected(), 0);
  f32 x = 0, y = 0;
  ASSERT_TRUE(preview.GetSystemPosition(1, x, y));
  EXPECT_FLOAT_EQ(x, -30.5f);
  EXPECT_FLOAT_EQ(y, 40);
  reopened.GetHistory().JumpTo(-1);
  EXPECT_EQ(reopened.GetLayers().GetCount(), 0);
  // Row 1 is the second Add Layer, so this jump redoes both lines. The position has to be set
  // again as part of the redo, because the system it was first given to has been removed.
  reopened.GetHistory().JumpTo(1);
  ASSERT_EQ(reopened.GetLayers().GetCount(), 2);
  ASSERT_TRUE(preview.GetSystemPosition(1, x, y));
  EXPECT_FLOAT_EQ(x, -30.5f) << "a redone line keeps its position";
}

// Records which layers ran with which bindings.
class TRunLog : public TPropertyControls {
 public:
  // The scripts reach this through GUI_Doc, whose first argument arrives as the text. Each test
  // script passes its layer's name there, which identifies the script that built controls.
  void AddDoc(const char* text, const char*) override { log.push_back(std::string("editing ") + text); }
  Lines log;
};

TEST_F(EditorTest, ReRunRunsEveryLayerInOrderThenTheSelectedOneWithItsControls) {
  TRunLog runs;
  SetPropertyControls(&runs);
  for (const char* name : {"a", "b", "c"}) AddEffect(name, std::string("GUI_Doc(\"") + name + "\", \"doc\")\n" + Effect(1));
  mEditor.GetLayers().SelectLayer(1);
  runs.log.clear();
  mView.log.clear();
  for (int i = 0; i < 3; ++i) mPreview.GetSystem(i)->GetSystem().Init();
  mEditor.GetLayers().RerunAll();
  // The log is a local object, so it is taken out again before the function ends; otherwise later
  // scripts would call into an object that no longer exists.
  SetPropertyControls(nullptr);
  EXPECT_EQ(runs.log, Lines{"editing b"}) << "only the selected layer builds controls";
  EXPECT_EQ(mView.log, (Lines{"rebuild", "selected 1"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SpecOf(i), Layer(i).text) << i;

  mEditor.GetLayers().ResetAll();
  for (int i = 0; i < 3; ++i) {
    TLuaParticleSystem& system = mPreview.GetSystem(i)->GetSystem();
    // The scripts' own Update calls CreateParticles(1), so a count that is still 0 after ten steps
    // shows that the reset did more than clear the particles alive at the time.
    for (int step = 0; step < 10; ++step) system.Update(12);
    EXPECT_EQ(system.GetParticleCount(), 0u) << "emptied " << i;
  }
}

}  // namespace

namespace {

TEST_F(EditorTest, AContainerLineNamingAMissingFileAddsNoLayerAndLeavesTheOthersInStep) {
  Spill(mDir / "a.lua", Effect(1));
  Spill(mDir / "fx.lua",
        "CreateFx{spec=\"gone.lua\",x=1,y=2,layer=0};\nCreateFx{spec=\"a.lua\",x=5.5,y=6,layer=0};\n");
  // The first line names a file that doesn't exist and the second a good one. The position 5.5 has
  // to go to the system that was really created, at index 0, and not to the index of the line in
  // the container.
  EXPECT_EQ(mEditor.GetLayers().LoadLayer((mDir / "fx.lua").string(), false), TLayerList::kLoadedOther);
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 1);
  ASSERT_EQ(mPreview.GetSystemCount(), 1);
  f32 x = 0, y = 0;
  ASSERT_TRUE(mPreview.GetSystemPosition(0, x, y));
  EXPECT_FLOAT_EQ(x, 5.5f);
  EXPECT_EQ(mOutput[0], "ERROR: Couldn't find particle " + (mDir / "gone.lua").string());
  // Both lines made a history row, the failed one too. Jumping to row 0 keeps that row done and
  // undoes only the one that added a.lua.
  mEditor.GetHistory().JumpTo(0);  // undo the second line only
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 0);
  mEditor.GetHistory().Undo();  // the missing one removes nothing
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 0);
}

TEST_F(EditorTest, OpeningFindsLayersByExactPathAndOnlyTheTestEffectIsNoRealLayer) {
  const std::string a = AddEffect("a", Effect(1));
  EXPECT_EQ(mEditor.GetLayers().FindPath(a), 0);
  std::string other = a;
  // The last five characters are "a.lua", so this changes just the letter before the ending.
  other[other.size() - 5] = 'A';  // .../A.lua
  EXPECT_EQ(mEditor.GetLayers().FindPath(other), -1) << "letter case counts";
  EXPECT_TRUE(mEditor.GetLayers().HasRealLayers());
  // The check goes by the layer's name. One ordinary layer beside it is enough to make the answer
  // true again, as the last step shows.
  Layer(0).name = "TestParticle";
  EXPECT_FALSE(mEditor.GetLayers().HasRealLayers());
  AddEffect("b", Effect(1));
  EXPECT_TRUE(mEditor.GetLayers().HasRealLayers());
}

TEST_F(EditorTest, ANewEmptyLayerUndoesAndTheOthersStay) {
  AddEffect("a", Effect(1));
  // The new layer gets the bare path "fresh.lua", not one in a folder, and a system of its own, so
  // rows and systems still match. Undo has to take away both.
  mEditor.Record<CreateNewLayerAction>("fresh");
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 2);
  EXPECT_EQ(Layer(1).name, "fresh");
  EXPECT_EQ(Layer(1).path, "fresh.lua");
  EXPECT_EQ(mPreview.GetSystemCount(), 2);
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1);
  EXPECT_EQ(mPreview.GetSystemCount(), 1);
  EXPECT_EQ(Layer(0).name, "a");
}

TEST_F(EditorTest, NewLayerRecordsAnEmptyLayerThatUndoes) {
  AddEffect("a", Effect(1));
  mEditor.GetLayers().NewLayer("fresh");
  EXPECT_EQ(Labels(), Lines{"Add Layer"});
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 2);
  EXPECT_EQ(Layer(1).name, "fresh");
  EXPECT_EQ(mEditor.GetLayers().GetSelected(), 1);
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1);
}

TEST_F(EditorTest, ARootMoveUndoesAndRedoes) {
  const TVec2 start = mPreview.GetOrigin();
  // Pressing, moving and releasing make one drag and leave one history row. The test records
  // nothing itself, so the row shows that the preview reports the move to the editor. The origin
  // shifts by the distance dragged, 30 and 40.
  mPreview.OnMouseDown({0, 0});
  mPreview.OnMouseMove({30, 40});
  mPreview.OnMouseUp({30, 40});
  EXPECT_EQ(Labels(), Lines{"Move Root System"});
  mEditor.GetHistory().Undo();
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().x, start.x);
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().y, start.y);
  mEditor.GetHistory().Redo();
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().x, start.x + 30);
  EXPECT_FLOAT_EQ(mPreview.GetOrigin().y, start.y + 40);
}

}  // namespace

namespace {

// Only "/" separates folders in a path: a backslash is an ordinary character of a file's
// name, so such a file opens, keeps its name, saves back to itself and is found again
// from a container; a container's entry name keeps the engine's rule ("\" as a folder) when no
// file has that exact name.
TEST_F(EditorTest, ABackslashInAFileNameIsPartOfTheName) {
  // The doubled backslash is C++ spelling; the name on disk contains one.
  const std::string odd = AddEffect("odd\\name", Effect(2));
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 1);
  EXPECT_EQ(Layer(0).name, "odd\\name");
  EXPECT_EQ(Layer(0).path, odd);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  EXPECT_EQ(mPreview.GetSystemCount(), 1);
  Type(0, "--saved\n");
  ASSERT_TRUE(mEditor.GetLayers().SaveCurrent());
  EXPECT_EQ(Slurp(odd), "--saved\n" + Effect(2));
  EXPECT_FALSE(fs::exists(mDir / "odd")) << "no folder was taken from the name";

  fs::create_directory(mDir / "fx");
  Spill(mDir / "fx" / "spark.lua", Effect(3));
  // Four backslashes here write two into the container, and the script reads those two as one. The
  // first line matches the oddly named file exactly. No file is called "fx\spark.lua", so the
  // second line falls back to spark.lua in the folder fx.
  Spill(mDir / "group.lua",
        "CreateFx{spec=\"odd\\\\name.lua\",x=1,y=2,layer=0};\nCreateFx{spec=\"fx\\\\spark.lua\",x=3,y=4,layer=0};\n");
  EXPECT_EQ(mEditor.GetLayers().LoadLayer((mDir / "group.lua").string(), false), TLayerList::kLoadedOther);
  // The count is 3 because the container adds odd\name again as row 1, although it is already open
  // as row 0.
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 3);
  EXPECT_EQ(Layer(1).path, odd);
  EXPECT_EQ(Layer(2).path, (mDir / "fx" / "spark.lua").string());
  EXPECT_EQ(Layer(2).name, "spark");
}

}  // namespace
