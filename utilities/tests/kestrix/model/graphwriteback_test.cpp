// An accepted graph edit through the editor: the page, the layer, the record and one
// history row; undo gives the old text back and keeps the record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "editor.h"
#include "previewenv.h"
#include "graphview.h"
#include "graphwriteback.h"
#include "numbertext.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

// Runs accepted graph edits through a whole editor and checks each place they reach. A fixture
// loads this script as layer 0, and the tests fill a GraphEditorModel from a GraphControlRecord,
// change its points directly or by mouse calls, and pass both to ApplyGraphEdit. That call finds
// the GUI_Graph by its label, rewrites its tables in the page and the layer, updates the record's
// keys text and adds a history row. The last test also runs the rewritten script and compares what
// the binding reports.
const char* const kScript =
    "SetNumParticles(10)\ngSize = GUI_Graph(\n\t{\n\t\t0.50,1000,\n\t\t0.50\n\t},\n\t0.00,\n\t1.00,\n\t{\n\t\t"
    "{0.50,time=0.0},\n\t\t{0.50,time=1000.0}\n\t},\n\t\"Size\");\n\npPosition:Init(dLocus)\n"
    "function Update(s) CreateParticles(1) end\n";

// The output writer captures nothing, so it reaches the running test's lines through this pointer,
// which SetUp points at the fixture.
std::vector<std::string>* gLines = nullptr;

// Each test gets a freshly loaded layer, an empty history and its own list of output lines.
class GraphWriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFile = mFolder.Dir() / "graph.lua";
    std::ofstream(mFile, std::ios::binary) << kScript;
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(mFile.string(), false), TLayerList::kLoadedEffect);
    // With the history emptied after loading, a count of 1 later on can only come from the edit.
    mEditor.GetHistory().Clear();
    // The comparison text is taken from the page and not from kScript, so undo is measured against
    // what the editor really held.
    mOriginal = mPage.GetText();
    gLines = &mLines;
    SetOutputWriter([](const std::string& line) { gLines->push_back(line); });
  }
  void TearDown() override {
    // The writer has to go before the fixture does, because it appends to mLines through gLines.
    SetOutputWriter(nullptr);
    fs::remove(mFile);
  }

  TTestFolder mFolder;
  fs::path mFile;
  std::string mOriginal;
  std::vector<std::string> mLines;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  // The editor is given pointers to the preview and the page, so it is declared after them:
  // members are built in order and destroyed in reverse, and the editor goes first.
  TEditor mEditor{&mPreview, &mPage};
};

TEST_F(GraphWriteBackTest, AnAcceptedEditRewritesTheCallAndRecordsOneChangeGraphRow) {
  GraphControlRecord record{"Size", "0.00", "1.00", "2,0.00,0.50,1000.00,0.50,"};
  GraphEditorModel model;
  const GraphKind kind = LoadGraphCurves(record, model);
  // Index 1 puts the new key between 0 and 1000; the caller picks the place that keeps the times
  // sorted.
  model.FindCurve(0)->InsertPoint(GraphPoint{500, 0.9}, 1, 0, 0, 0);

  ASSERT_TRUE(ApplyGraphEdit(mEditor, 0, record, model, kind));
  const std::string edited = mPage.GetText();
  // The old duration of 1000 is now split into 500 and 500 around the new value.
  EXPECT_NE(edited.find("(\n\t{\n\t\t0.50,500,\n\t\t0.90,500,\n\t\t0.50\n\t},"), std::string::npos) << edited;
  EXPECT_NE(edited.find("{0.90,time=500.00},"), std::string::npos) << edited;
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, edited);
  EXPECT_EQ(record.keysText, "3,0.00,0.50,500.00,0.90,1000.00,0.50,");
  ASSERT_EQ(mEditor.GetHistory().GetCount(), 1);
  EXPECT_EQ(mEditor.GetHistory().GetLabel(0), "Change graph");
  // A successful edit prints nothing; messages are for refusals.
  EXPECT_TRUE(mLines.empty());

  // One undo must restore both the page and the layer, since the edit changed both in a single
  // row.
  mEditor.GetHistory().Undo();
  EXPECT_EQ(mPage.GetText(), mOriginal);
  EXPECT_EQ(mEditor.GetLayers().Get(0).text, mOriginal);
  EXPECT_EQ(record.keysText, "3,0.00,0.50,500.00,0.90,1000.00,0.50,") << "undo keeps the last accepted keys";
}

TEST_F(GraphWriteBackTest, AMissingCallOrACurveWithoutKeysChangesNothing) {
  // These curves have keys, so the refusal can only come from the label, which no call in the
  // script carries.
  GraphControlRecord renamed{"Speed", "0.00", "1.00", "2,0.00,0.50,1000.00,0.50,"};
  GraphEditorModel model;
  const GraphKind kind = LoadGraphCurves(renamed, model);
  EXPECT_FALSE(ApplyGraphEdit(mEditor, 0, renamed, model, kind));
  GraphControlRecord empty{"Size", "0.00", "1.00", ""};
  GraphEditorModel none;
  // LoadGraphCurves runs while the arguments are evaluated, so none already holds its one curve
  // without points when the edit is tried.
  EXPECT_FALSE(ApplyGraphEdit(mEditor, 0, empty, none, LoadGraphCurves(empty, none)));
  EXPECT_EQ(mPage.GetText(), mOriginal);
  EXPECT_EQ(mEditor.GetHistory().GetCount(), 0);
  EXPECT_EQ(renamed.keysText, "2,0.00,0.50,1000.00,0.50,");
  // One line per refusal, in the order of the calls, each telling its own reason.
  ASSERT_EQ(mLines.size(), 2u);
  EXPECT_NE(mLines[0].find("\"Speed\""), std::string::npos) << mLines[0];
  EXPECT_NE(mLines[1].find("without keys"), std::string::npos) << mLines[1];
}

// Every point dragged up, down or a few pixels sideways on a graph of the dialog's size:
// the written call keeps every time exactly, the duration among them; only a drag well
// sideways moves a time, and never the first's or the last's.
TEST_F(GraphWriteBackTest, DragsThatDoNotGoSidewaysKeepEveryTimeOfTheWrittenCall) {
  const struct {
    const char* name;
    int dx, dy;
    bool timesKept;
  } drags[] = {
      {"down", 0, 40, true},          {"up", 0, -40, true},          {"down five pixels", 0, 5, true},
      {"3 right, 25 down", 3, 25, true}, {"4 left, 30 up", -4, -30, true}, {"30 right", 30, 0, false},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.name);
    // The record has a middle key that the script's call lacks. That does no harm, as the call is
    // found by its label and its tables are written anew from the model.
    GraphControlRecord record{"Size", "0.00", "1.00", "3,0.00,0.50,500.00,0.50,1000.00,0.50,"};
    GraphEditorModel model;
    const GraphKind kind = LoadGraphCurves(record, model);
    model.ResetView();
    // The same view serves to work out where the points are, so the press below lands on the pixel
    // where the model expects them.
    const GraphView view = model.TakeView(680, 437);
    for (int k = 0; k < 3; ++k) {
      const GraphCurve& curve = *model.FindCurve(0);
      // A copy, because the drag changes the point in the curve.
      const GraphPoint p = curve.mPoints[size_t(k)];
      const int x = kGraphPlotLeft + GraphX(view, p.mTime, curve.mTimeSpan);
      // GraphH counts up from the bottom while window rows count down, so the height is
      // subtracted; the extra 1 makes height 0 the last row of the plot.
      const int y = kGraphPlotTop + view.mHeight - GraphH(view, p.mValue, model.ValueRange()) - 1;
      ASSERT_TRUE(model.LeftDown(x, y, false)) << k;
      ASSERT_EQ(model.SelectedIndex(), k);
      // The drag arrives in two steps, as a moving mouse would send it. For 3 pixels the first
      // step is 1, since the division truncates.
      model.Motion(x + drag.dx / 2, y + drag.dy / 2);
      model.Motion(x + drag.dx, y + drag.dy);
      model.LeftUp();
    }
    ASSERT_TRUE(ApplyGraphEdit(mEditor, 0, record, model, kind));
    const std::string written = mPage.GetText();
    const std::vector<GraphPoint>& points = model.FindCurve(0)->mPoints;
    // These hold for the sideways drag too: the outer keys keep their times however far the mouse
    // goes.
    EXPECT_EQ(points[0].mTime, 0);
    EXPECT_EQ(points[2].mTime, 1000);
    EXPECT_NE(written.find("time=1000.00}"), std::string::npos) << written;
    EXPECT_NE(written.find("time=0.00}"), std::string::npos) << written;
    if (drag.timesKept) {
      EXPECT_EQ(points[1].mTime, 500);
      EXPECT_NE(written.find("time=500.00}"), std::string::npos) << written;
      // Searching backwards from position 0 can only match at the very start, so this tests for a
      // prefix: three rows, the first at 0.00.
      EXPECT_EQ(record.keysText.rfind("3,0.00,", 0), 0u) << record.keysText;
      EXPECT_NE(record.keysText.find(",500.00,"), std::string::npos) << record.keysText;
      EXPECT_NE(record.keysText.find(",1000.00,"), std::string::npos) << record.keysText;
    } else {
      EXPECT_GT(points[1].mTime, 500) << "well sideways the middle point moves";
    }
    if (drag.dy != 0) {
      EXPECT_NE(points[1].mValue, 0.5) << "the values did move";
    }
    // Each drag writes the call again, so the page must be back to the script before the next one
    // starts.
    mEditor.GetHistory().Undo();
    ASSERT_EQ(mPage.GetText(), mOriginal);
  }
}

// The keys table of the "Life" call in a page's text.
std::string LifeKeys(const std::string& text) {
  const size_t call = text.find("gLife = GUI_Graph(");
  // The values table opens with a number after its tabs, so a second brace there finds the keys
  // table. If the call is missing, a search starting from npos finds nothing either and the check
  // below catches it.
  const size_t begin = text.find("{\n\t\t{", call);
  const size_t end = text.find("\n\t},\n\t\"Life\"", begin);
  if (call == std::string::npos || begin == std::string::npos || end == std::string::npos) return "<no keys>";
  // The closing brace is left out, so the expected text ends with the last row.
  return text.substr(begin, end - begin);
}

// Each point of a graph whose values do not fall on a pixel row, dragged along one axis,
// both or barely at all: the written keys keep the other axis's text exactly. A value
// moves only past 4 pixels up or down, a time only past 4 pixels sideways (and the first
// and last times never).
TEST_F(GraphWriteBackTest, ADragAlongOneAxisWritesTheOtherAxisAsItWas) {
  const std::string life =
      "gLife = GUI_Graph(\n\t{\n\t\t1.00,500,\n\t\t0.37,500,\n\t\t2.00\n\t},\n\t0.00,\n\t3.00,\n\t{\n\t\t"
      "{1.00,time=0.0},\n\t\t{0.37,time=500.0},\n\t\t{2.00,time=1000.0}\n\t},\n\t\"Life\");\n\n";
  const char* const values[] = {"1.00", "0.37", "2.00"};
  // The script says time=0.0 and time=500.0, but the writer prints two decimals, so an untouched
  // time is expected in that form.
  const char* const times[] = {"0.00", "500.00", "1000.00"};
  // The drag of 4 right and 4 up sits exactly on the limit and must change nothing.
  const struct {
    const char* name;
    int dx, dy;
  } drags[] = {
      {"40 up", 0, -40},       {"40 down", 0, 40},      {"3 right", 3, 0},     {"3 left", -3, 0},
      {"10 right", 10, 0},     {"10 left", -10, 0},     {"4 right, 4 up", 4, -4}, {"10 right, 40 up", 10, -40},
      {"3 left, 30 down", -3, 30},
  };
  for (int k = 0; k < 3; ++k) {
    for (const auto& drag : drags) {
      SCOPED_TRACE(std::string(drag.name) + ", point " + std::to_string(k));
      mPage.SetText(life + mOriginal);
      // The page and the layer start with the same text, as they do after a layer is loaded.
      mEditor.GetLayers().Get(0).text = mPage.GetText();
      GraphControlRecord record{"Life", "0.00", "3.00", "3,0.00,1.00,500.00,0.37,1000.00,2.00,"};
      GraphEditorModel model;
      const GraphKind kind = LoadGraphCurves(record, model);
      model.ResetView();
      const GraphView view = model.TakeView(680, 437);
      // This reference shows the curve after the drag, while the copy in p keeps the point as it
      // was; the checks below compare the two.
      const GraphCurve& curve = *model.FindCurve(0);
      const GraphPoint p = curve.mPoints[size_t(k)];
      const int x = kGraphPlotLeft + GraphX(view, p.mTime, curve.mTimeSpan);
      const int y = kGraphPlotTop + view.mHeight - GraphH(view, p.mValue, model.ValueRange()) - 1;
      ASSERT_TRUE(model.LeftDown(x, y, false));
      ASSERT_EQ(model.SelectedIndex(), k);
      model.Motion(x + drag.dx / 2, y + drag.dy / 2);
      model.Motion(x + drag.dx, y + drag.dy);
      model.LeftUp();
      ASSERT_TRUE(ApplyGraphEdit(mEditor, 0, record, model, kind));

      const GraphPoint moved = curve.mPoints[size_t(k)];
      const bool valueMoves = std::abs(drag.dy) > 4;
      // Only the middle point, k == 1, can move in time.
      const bool timeMoves = std::abs(drag.dx) > 4 && k == 1;
      if (valueMoves) {
        // Rows grow downwards, so a negative dy must raise the value. Comparing the two truths
        // covers both directions in one line.
        EXPECT_EQ(moved.mValue > p.mValue, drag.dy < 0) << moved.mValue;
      }
      if (timeMoves) {
        EXPECT_EQ(moved.mTime > p.mTime, drag.dx > 0) << moved.mTime;
      }
      std::string expected = "{\n\t\t";
      for (int i = 0; i < 3; ++i) {
        // Only the dragged point's moved axis is taken from the model; the other texts are the
        // original ones, so a value worked out again from its pixel row would fail here.
        const std::string value = i == k && valueMoves ? FormatTwoDecimals(moved.mValue) : values[i];
        const std::string time = i == k && timeMoves ? FormatTwoDecimals(moved.mTime) : times[i];
        expected += "{" + value + ",time=" + time + "}" + (i < 2 ? ",\n\t\t" : "");
      }
      EXPECT_EQ(LifeKeys(mPage.GetText()), expected);
      if (valueMoves) {
        // Without this a drag too small to alter the printed text would pass unnoticed.
        EXPECT_NE(FormatTwoDecimals(moved.mValue), values[k]) << "the value did move";
      }
      mEditor.GetHistory().Undo();
    }
  }
}

// What the control-building GUI_Graph binding hands the Properties page for "Drift".
class TGraphCapture : public TPropertyControls {
 public:
  void AddGraph(const char* points, const char* a, const char* b, const char* label) override {
    // The page also holds the "Size" graph, so the label picks out the one under test. The points
    // arrive first but are the record's last field, and the strings are copied into it.
    if (std::string(label) == "Drift") records.push_back({label, a, b, points});
  }
  std::vector<GraphControlRecord> records;
};

// The engine's own binding reads what the writer wrote: the record it builds from the
// rewritten call equals the keysText the writer gave.
TEST_F(GraphWriteBackTest, TheEngineReadsTheRewrittenCallAsTheWriterDescribedIt) {
  const std::string vec3 =
      "gV = GUI_Graph(\n\t{\n\t\tVec3(0.50,0.33,0.25),1000,\n\t\tVec3(0.50,0.33,0.25)\n\t},\n\t"
      "Vec3(0.00,0.00,0.00),\n\tVec3(1.00,1.00,1.00),\n\t{\n\t\t{0.50,0.33,0.25,time=0.0},\n\t\t"
      "{0.50,0.33,0.25,time=1000.0}\n\t},\n\t\"Drift\");\n\n";
  TGraphCapture capture;
  SetPropertyControls(&capture);
  // The new call goes in front of the script, which still supplies the particle setup and the
  // Update function for the run.
  mPage.SetText(vec3 + mOriginal);
  mEditor.GetLayers().Get(0).text = mPage.GetText();
  mEditor.GetLayers().RerunSelected(true);
  ASSERT_FALSE(capture.records.empty());
  // The last record is used, so a run that reports the graph more than once does no harm.
  GraphControlRecord record = capture.records.back();
  EXPECT_EQ(record.minText, "0.00,0.00,0.00");
  // The script's rows put the time last as time=0.0; the binding's text puts it first, with two
  // decimals and the row count in front.
  EXPECT_EQ(record.keysText, "2,0.00,0.50,0.33,0.25,1000.00,0.50,0.33,0.25,");

  GraphEditorModel model;
  const GraphKind kind = LoadGraphCurves(record, model);
  // Only component 1 gets a key at 250, so the rewritten row must carry gaps on either side:
  // "250.00,,0.75,,".
  model.FindCurve(1)->InsertPoint(GraphPoint{250, 0.75}, 1, 0, 0, 0);
  // Changing the last point in place adds no row, only a new third component at time 1000.
  model.FindCurve(2)->mPoints.back().mValue = 0.5;
  ASSERT_TRUE(ApplyGraphEdit(mEditor, 0, record, model, kind));
  EXPECT_EQ(record.keysText, "3,0.00,0.50,0.33,0.25,250.00,,0.75,,1000.00,0.50,0.33,0.50,");

  // Records of the first run are dropped so that the loop below sees only what the rewritten call
  // produced.
  capture.records.clear();
  mEditor.GetLayers().RerunSelected(true);
  ASSERT_FALSE(capture.records.empty()) << mPreview.GetErrorText();
  for (const GraphControlRecord& built : capture.records) EXPECT_EQ(built.keysText, record.keysText);
  // The capture is a local object, so it is unregistered before it goes out of scope.
  SetPropertyControls(nullptr);
}

}  // namespace
