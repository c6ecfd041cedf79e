// What the editor keeps for the layers' scripts stays within its bounds: the History's
// rows (a property change keeps its script twice), text put onto the Script page (a
// paste, typing, a control edit or an inserted control), and the files a save writes,
// which must open again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor.h"
#include "enginefile.h"
#include "modelfixture.h"
#include "propertyedit.h"
#include "scripthook.h"
#include "scriptinsertion.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kBoundMB = size_t(1) << 20;

const std::string kSliderCall = "gSpeed = GUI_Slider(\n\t2.50,\n\t\"Speed\",\n\t0,10);\n";
const std::string kEffectTail = "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// An effect of exactly `bytes` bytes: a slider call, a comment that fills it, the effect.
std::string EffectOf(size_t bytes) {
  const size_t fixed = kSliderCall.size() + 3 + 1 + kEffectTail.size();
  return kSliderCall + "--" + std::string(bytes - fixed, 'x') + " \n" + kEffectTail;
}

// What the windows would be told.
class TErrorLog : public TEditorView {
 public:
  void ReportError(const std::string& text) override { errors.push_back(text); }
  Lines errors;
};

// The page, counting the bytes the editor reads out of it.
class TCountingPage : public TTextPage {
 public:
  std::string GetText() const override {
    read += GetLength();
    return TTextPage::GetText();
  }
  std::string GetRange(int position, int length) const override {
    std::string range = TTextPage::GetRange(position, length);
    read += range.size();
    return range;
  }
  mutable size_t read = 0;
};

class TextBounds : public ::testing::Test {
 protected:
  void SetUp() override { mEditor.SetView(&mView); }
  int Load(const std::string& name, const std::string& text) {
    const fs::path path = mFolder.Dir() / (name + ".lua");
    Spill(path, text);
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(path.string(), false), TLayerList::kLoadedEffect) << name;
    return mEditor.GetLayers().GetCount() - 1;
  }
  TLayer& Layer(int i) { return mEditor.GetLayers().Get(i); }
  THistory& History() { return mEditor.GetHistory(); }
  // What the Script page does for a paste of `text` over the `selected` bytes at
  // `position` (typing is a paste of one key): the deletion and its notifications, the
  // check before the insertion, the insertion of what the check lets in, and the end of
  // the command.
  void Paste(int position, int selected, const std::string& text) {
    if (selected > 0) {
      HandleScriptChange(mEditor, kModBeforeDelete | kPerformedUser, position, selected, "");
      mPage.DeleteRange(position, selected);
      HandleScriptChange(mEditor, kModDeleteText | kPerformedUser, position, selected, "");
    }
    ASSERT_EQ(ClassifyScriptChange(kModInsertCheck), TScriptChange::kInsertCheck);
    const TInsertCheck check = CheckScriptInsert(mEditor, position, text.size());
    const std::string inserted = check.refused ? check.instead : text;
    if (check.refused) mView.errors.push_back(check.problem);
    mPage.InsertText(position, inserted);
    HandleScriptChange(mEditor, kModInsertText | kPerformedUser, position, int(inserted.size()), inserted);
    EndScriptCommand(mEditor);
  }
  void Delete(int position, int length) {
    HandleScriptChange(mEditor, kModBeforeDelete | kPerformedUser, position, length, "");
    mPage.DeleteRange(position, length);
    HandleScriptChange(mEditor, kModDeleteText | kPerformedUser, position, length, "");
    EndScriptCommand(mEditor);
  }
  std::string Slider() {
    const std::string text = mPage.GetText();
    return text.substr(text.find('(') + 3, text.find(',') - text.find('(') - 3);
  }

  TTestFolder mFolder;
  TOutputLines mOutputLines;
  Lines& mOutput = mOutputLines.Get();
  TErrorLog mView;
  TAnimWindow mPreview{800, 600};
  TCountingPage mPage;
  TEditor mEditor{&mPreview, &mPage};
  TPropertyEdit mEdit{mEditor};
};

// --- the History ---

TEST_F(TextBounds, SliderChangesOnALargeEffectKeepTheHistoryWithinItsBound) {
  // Each change keeps the 4 MB script twice: about 31 rows fit in 256 MB.
  Load("large", EffectOf(4 * kBoundMB));
  History().Clear();
  const int changes = 40;
  std::vector<std::string> values;  // the slider's text after each change
  for (int i = 1; i <= changes; ++i) {
    ASSERT_TRUE(mEdit.RecordSlider(0, {"Speed", 0}, float(i) / 8, i)) << i;
    values.push_back(Slider());
    EXPECT_LE(History().GetHeldBytes(), kMaxHistoryBytes) << "after change " << i;
  }
  const int kept = History().GetCount();
  EXPECT_GT(kept, 20);
  ASSERT_LT(kept, changes) << "the oldest rows went";
  EXPECT_EQ(History().GetDroppedCount(), changes - kept);
  EXPECT_EQ(History().GetCurrent(), kept - 1);
  EXPECT_EQ(History().DroppedNotice(), std::to_string(changes - kept) +
                                           " older changes can no longer be undone: the History keeps at most 100000 changes and 256 MB.");

  // Every row left undoes, back to the text before the oldest of them, and no further.
  for (int row = kept - 1; row >= 0; --row) {
    History().Undo();
    EXPECT_EQ(Slider(), values[size_t(changes - kept + row - 1)]) << row;
  }
  History().Undo();
  EXPECT_EQ(Slider(), values[size_t(changes - kept - 1)]) << "the dropped rows are out of reach";
  EXPECT_EQ(Layer(0).text, mPage.GetText());
  History().JumpTo(kept - 1);
  EXPECT_EQ(Slider(), values.back());
  EXPECT_EQ(Layer(0).text.size(), 4 * kBoundMB);
}

// --- the Script page ---

// A key typed into a large script costs what it changes: the layer takes the key's bytes
// in place, and nothing reads the whole script out of the page. The styled lines' fold
// changes, which come with most keys, copy nothing either.
TEST_F(TextBounds, AKeyInALargeScriptReadsOnlyItsOwnBytes) {
  Load("large", EffectOf(4 * kBoundMB));
  History().Clear();
  const int middle = int(mPage.GetLength() / 2);
  const struct {
    const char* name;
    std::function<void()> key;
    size_t bytes;  // what the key inserts or deletes
  } kKeys[] = {
      {"a letter", [&] { Paste(middle, 0, "a"); }, 1},
      {"a line break", [&] { Paste(middle + 1, 0, "\n"); }, 1},
      {"a letter over a selection", [&] { Paste(middle, 2, "b"); }, 3},
      {"backspace", [&] { Delete(middle, 1); }, 1},
      {"a paste", [&] { Paste(10, 0, std::string(300, 'p')); }, 300},
      {"a fold change", [&] { HandleScriptChange(mEditor, kModChangeMarker | kModChangeFold, middle, 0, ""); }, 0},
      {"a letter at the end", [&] { Paste(int(mPage.GetLength()), 0, "z"); }, 1},
  };
  for (int round = 0; round < 20; ++round) {
    for (const auto& key : kKeys) {
      mPage.read = 0;
      key.key();
      EXPECT_LE(mPage.read, key.bytes) << key.name << ", round " << round;
    }
  }
  EXPECT_EQ(Layer(0).text, mPage.TTextPage::GetText());
  EXPECT_EQ(History().GetCount(), 20 * 7);
  // The layer's text follows each key back as the History undoes them.
  History().JumpTo(-1);
  EXPECT_EQ(Layer(0).text, EffectOf(4 * kBoundMB));
  EXPECT_EQ(mPage.TTextPage::GetText(), Layer(0).text);
}

TEST_F(TextBounds, APasteThatWouldPassTheFileOrTheLayersBoundIsRefusedAndThePageKeepsItsText) {
  // Three full layers and one of 15 MB: 63 MB of the 64.
  for (const char* name : {"a", "b", "c"}) Load(name, EffectOf(16 * kBoundMB));
  Load("d", EffectOf(15 * kBoundMB));
  const int small = Load("small", EffectOf(kBoundMB / 2));
  const size_t left = kMaxLayerTextBytes - (63 * kBoundMB + kBoundMB / 2);  // room left in all layers' texts
  const struct {
    int layer;
    size_t paste;
    bool refused;
    const char* why;
  } cases[] = {
      {small, left, false, ""},
      {small, left + 1, true, "past the 64 MB the editor keeps for scripts' texts"},
      {3, kBoundMB - 1, true, "past the 64 MB"},                                // 16 MB - 1 byte: the layers' bound
      {0, 1, true, "an effect file holds at most 16 MB"},                   // one byte past the file bound
      {0, 17 * kBoundMB, true, "The script would hold 34603008 bytes"},
  };
  for (const auto& c : cases) {
    mEditor.GetLayers().SelectLayer(c.layer);
    History().Clear();
    mView.errors.clear();
    const std::string before = mPage.GetText();
    Paste(3, 0, std::string(c.paste, '-'));
    SCOPED_TRACE(std::to_string(c.layer) + " + " + std::to_string(c.paste));
    if (c.refused) {
      EXPECT_EQ(mPage.GetText(), before) << "the page keeps its text";
      EXPECT_EQ(History().GetCount(), 0);
      ASSERT_EQ(mView.errors.size(), 1u);
      EXPECT_NE(mView.errors[0].find(c.why), std::string::npos) << mView.errors[0];
      EXPECT_EQ(mOutput.back().rfind("ERROR: The change to the script was not made: ", 0), 0u) << mOutput.back();
    } else {
      EXPECT_EQ(mPage.GetLength(), before.size() + c.paste);
      EXPECT_EQ(History().GetCount(), 1);
      EXPECT_TRUE(mView.errors.empty());
      Paste(0, 0, "x");  // not one byte more
      EXPECT_EQ(mView.errors.size(), 1u);
      History().Undo();
    }
    EXPECT_EQ(Layer(c.layer).text, mPage.GetText());
  }
}

TEST_F(TextBounds, ARefusedPasteOverASelectionPutsTheSelectionBack) {
  const std::string text = EffectOf(16 * kBoundMB - 4);
  Load("full", text);
  History().Clear();
  Paste(0, 0, "ab");  // room for four bytes: two go in
  ASSERT_EQ(History().GetCount(), 1);
  const std::string before = mPage.GetText();
  const struct {
    int position, selected;
    size_t paste;
    bool refused;
  } cases[] = {
      {10, 5, 8, true},   // three bytes more than there is room for
      {10, 5, 7, false},  // exactly full
      {0, 20, 40, true},
  };
  for (const auto& c : cases) {
    mView.errors.clear();
    Paste(c.position, c.selected, std::string(c.paste, '#'));
    if (c.refused) {
      EXPECT_EQ(mPage.GetText(), before) << "the selection is back";
      EXPECT_EQ(History().GetCount(), 1) << "and its \"delete text\" row is gone";
      EXPECT_EQ(mView.errors.size(), 1u);
    } else {
      EXPECT_EQ(mPage.GetLength(), 16 * kBoundMB);
      EXPECT_EQ(History().GetCount(), 3) << "\"delete text\" and \"Add text\"";
      History().Undo(), History().Undo();
      History().DropNewest(), History().DropNewest();
    }
    EXPECT_EQ(Layer(0).text, mPage.GetText());
  }
}

TEST_F(TextBounds, ADeletionOfAnEarlierCommandStaysWhenALaterPasteThereIsRefused) {
  const std::string text = EffectOf(16 * kBoundMB);
  Load("full", text);
  History().Clear();
  Delete(10, 5);
  Paste(10, 0, std::string(6, '#'));  // the deletion made room for five
  EXPECT_EQ(mPage.GetText(), text.substr(0, 10) + text.substr(15)) << "the user's own deletion stays";
  EXPECT_EQ(History().GetCount(), 1);
  EXPECT_EQ(History().GetLabel(0), "delete text");
  Paste(10, 0, std::string(5, '#'));
  EXPECT_EQ(mPage.GetLength(), 16 * kBoundMB);
}

TEST_F(TextBounds, ControlEditsAndInsertedControlsThatWouldPassTheBoundChangeNothing) {
  const std::string text = EffectOf(16 * kBoundMB);
  Load("full", text);
  History().Clear();
  mView.errors.clear();
  EXPECT_FALSE(mEdit.RecordSlider(0, {"Speed", 0}, 10.0f, 100)) << "\"2.50\" would become \"10.00\"";
  const std::string call = "gDoc = GUI_Doc(\"d\", \"Doc\");\n";
  EXPECT_FALSE(InsertControlCall(mEditor, 0, 0, "", call));
  EXPECT_EQ(mPage.GetText(), text);
  EXPECT_EQ(Layer(0).text, text);
  EXPECT_EQ(History().GetCount(), 0);
  ASSERT_EQ(mView.errors.size(), 2u);
  for (const std::string& error : mView.errors)
    EXPECT_NE(error.find("an effect file holds at most 16 MB"), std::string::npos) << error;
  // A change that keeps the length fits.
  EXPECT_TRUE(mEdit.RecordSlider(0, {"Speed", 0}, 7.5f, 75));
  EXPECT_EQ(Slider(), "7.50");
}

// --- Save ---

TEST_F(TextBounds, SaveNeverWritesAFileTheEditorWouldNotOpen) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {EffectOf(16 * kBoundMB + 1), "The file holds 16777217 bytes; an effect or container file holds at most 16 MB."},
      {"", "The file is empty."},
      {"a = 1\n\x01", "The file holds binary data (byte 1 at offset 6), not script text."},
  };
  const std::string saved = "-- saved\n" + kEffectTail;
  const int layer = Load("kept", saved);
  const std::string path = Layer(layer).path;
  for (const auto& c : cases) {
    // A text that came by a road no bound stands on.
    mPage.SetText(c.text);
    mView.errors.clear();
    EXPECT_FALSE(mEditor.GetLayers().SaveCurrent());
    EXPECT_EQ(Slurp(path), saved) << "nothing written";
    EXPECT_TRUE(Layer(layer).IsModified());
    ASSERT_EQ(mView.errors.size(), 1u);
    EXPECT_NE(mView.errors[0].find(c.why), std::string::npos) << mView.errors[0];
    EXPECT_EQ(mOutput.back(), "Error: Couldn't write to file [" + path + "]: " + c.why);
  }
  mPage.SetText(EffectOf(16 * kBoundMB));
  EXPECT_TRUE(mEditor.GetLayers().SaveCurrent()) << "a full file opens again";
  EXPECT_EQ(fs::file_size(path), 16 * kBoundMB);
  EXPECT_EQ(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect);
}

}  // namespace
