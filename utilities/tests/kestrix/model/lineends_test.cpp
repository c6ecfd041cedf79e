// What control edits and new control calls write into a script keeps the script's own
// line end outside string literals, down to the saved file; a literal reads back as it
// was written; and a file whose lines end in CR alone is opened with a warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controlinsertion.h"
#include "editor.h"
#include "graphwriteback.h"
#include "previewenv.h"
#include "propertyedit.h"
#include "scriptfilecheck.h"
#include "scriptinsertion.h"
#include "scriptpage.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

// Written with LF; each case writes it with its own line end.
const char* const kEffect =
    "gSpeed = GUI_Slider(\n\t2.50,\n\t\"Speed\",\n\t0,10);\n\n"
    "gTint = GUI_ColorPick(\n\t255,128,0,200,\n\t\"Tint\");\n"
    "gSize = GUI_Graph(\n\t{\n\t\t0.50,1000,\n\t\t0.50\n\t},\n\t0.00,\n\t1.00,\n\t{\n\t\t"
    "{0.50,time=0.0},\n\t\t{0.50,time=1000.0}\n\t},\n\t\"Size\");\n\n"
    "SetNumParticles(10)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// The line breaks of text that are not `end`, as "LF at 12" and the like.
std::string ForeignLineBreaks(const std::string& text, const std::string& end) {
  std::string found;
  for (size_t i = 0; i < text.size();) {
    const size_t length = LineBreakAt(text, i);
    if (length == 0) {
      ++i;
      continue;
    }
    if (text.compare(i, length, end) != 0)
      found += (length == 2 ? "CR LF" : "LF") + std::string(" at ") + std::to_string(i) + "; ";
    i += length;
  }
  return found;
}

TEST(ControlEditLineEnds, EditsAndNewCallsWriteTheScriptsOwnLineEnd) {
  const struct {
    const char* name;
    std::string end;
  } cases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}};
  const TTestFolder folder;
  const fs::path path = folder.Dir() / "lineends.lua";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAnimWindow preview{800, 600};
    TTextPage page;
    TEditor editor{&preview, &page};
    TPropertyEdit edit{editor};
    std::ofstream(path, std::ios::binary) << WithLineEnds(kEffect, c.end);
    ASSERT_EQ(editor.GetLayers().LoadLayer(path.string(), false), TLayerList::kLoadedEffect);
    const auto text = [&] { return editor.GetLayers().Get(0).text; };

    ASSERT_TRUE(edit.RecordSlider(0, "Speed", 7.5f, 750));
    EXPECT_NE(text().find("GUI_Slider(" + c.end + "\t7.50,"), std::string::npos) << text();
    EXPECT_EQ(ForeignLineBreaks(text(), c.end), "") << "slider edit";

    ASSERT_TRUE(edit.RecordColor(0, "Tint", 1, 2, 3));
    EXPECT_EQ(ForeignLineBreaks(text(), c.end), "") << "colour edit";

    GraphControlRecord record{"Size", "0.00", "1.00", "2,0.00,0.50,1000.00,0.50,"};
    GraphEditorModel model;
    const GraphKind kind = LoadGraphCurves(record, model);
    model.FindCurve(0)->InsertPoint(GraphPoint{500, 0.9}, 1, 0, 0, 0);
    ASSERT_TRUE(ApplyGraphEdit(editor, 0, record, model, kind));
    EXPECT_NE(text().find("0.90,500," + c.end), std::string::npos) << text();
    EXPECT_EQ(ForeignLineBreaks(text(), c.end), "") << "graph write-back";

    InsertControlCall(editor, -1, -1, "", SliderCallText("gCount", "5", "Count", "0", "10"));
    EXPECT_EQ(text().find("gCount = GUI_Slider(" + c.end + "\t5,"), 0u) << text();
    EXPECT_EQ(ForeignLineBreaks(text(), c.end), "") << "inserted control";

    ASSERT_TRUE(editor.GetLayers().SaveCurrent());
    std::ostringstream saved;
    saved << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(saved.str(), text());
    EXPECT_EQ(ForeignLineBreaks(saved.str(), c.end), "") << "saved file";
  }
  fs::remove(path);
}

// Written text takes the script's line end outside literals; a line break is a line feed
// with the CRs before it, so writing again changes nothing more.
TEST(ControlEditLineEnds, WrittenTextTakesTheLineEndOutsideLiteralsOnceAndForAll) {
  const struct {
    const char* generated;
    const char* end;
    const char* expected;
  } cases[] = {
      {"a\nb\r\nc", "\r\n", "a\r\nb\r\nc"},
      {"a\nb\r\nc", "\n", "a\nb\nc"},
      {"a\r\r\nb", "\n", "a\nb"},  // a lone CR before a line break goes with it
      {"a\r\r\nb", "\r\n", "a\r\nb"},
      {"a\rb\n", "\r\n", "a\rb\r\n"},  // a CR that ends no line stays
      {"x = [[a\r\nb]]\n", "\n", "x = [[a\r\nb]]\n"},
      {"x = [[a\nb\n]]\n", "\r\n", "x = [[a\nb\n]]\r\n"},
      {"x = [[a [[b\n]] c\n]]\n", "\r\n", "x = [[a [[b\n]] c\n]]\r\n"},
      {"s = \"a\\\nb\"\n", "\r\n", "s = \"a\\\nb\"\r\n"},  // an escaped line break in quotes
      {"-- [[ c\r\nx = 1\n", "\n", "-- [[ c\nx = 1\n"},  // comments are no literals
      {"--[[a\nb]]\n", "\r\n", "--[[a\r\nb]]\r\n"},
      {"s = \"open\r\nx", "\n", "s = \"open\nx"},      // a string the lexer stops in
      {"s = [[open\r\nx", "\n", "s = [[open\nx"},
      // What a string the lexer stops in holds stays: an escaped line feed (which a CR
      // before it would turn into an escaped CR and a break), or an escaped CR.
      {"s = 'a\\\nb\nx = 1\n", "\r\n", "s = 'a\\\nb\r\nx = 1\r\n"},
      {"s = 'a\\\r\nx = [[\n]]\n", "\n", "s = 'a\\\r\nx = [[\n]]\n"},
      {"s = 'a\r\r\nx\r\n", "\n", "s = 'a\nx\n"},
  };
  for (const auto& c : cases) {
    const std::string once = WithLineEnds(c.generated, c.end);
    EXPECT_EQ(once, c.expected) << testing::PrintToString(std::string(c.generated));
    EXPECT_EQ(WithLineEnds(once, c.end), once) << testing::PrintToString(std::string(c.generated));
  }
}

// What the Doc controls of a run are given.
class TDocCapture : public TPropertyControls {
 public:
  void AddDoc(const char* text, const char*) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// A description typed with line breaks, added to a script of either line end, reads back
// as typed: from the Script page's text and from the saved file, which the loader reads in
// text mode.
TEST(ControlEditLineEnds, ADocDescriptionReadsBackAsTypedInEitherLineEnd) {
  const TTestFolder folder;
  const fs::path path = folder.Dir() / "doclineends.lua";
  TDocCapture docs;
  SetPropertyControls(&docs);
  for (const char* end : {"\n", "\r\n"}) {
    for (const std::string description : {"Sparks\nthat fly", "Sparks\r\nthat fly\r\n", "a\n\nb ]] c", "x\r\r\ny"}) {
      SCOPED_TRACE(testing::PrintToString(end) + " " + testing::PrintToString(description));
      TAnimWindow preview{800, 600};
      TTextPage page;
      TEditor editor{&preview, &page};
      std::ofstream(path, std::ios::binary) << WithLineEnds(kEffect, end);
      ASSERT_EQ(editor.GetLayers().LoadLayer(path.string(), false), TLayerList::kLoadedEffect);
      docs.texts.clear();
      InsertControlCall(editor, -1, -1, "", DocCallText(description, "About"));
      editor.GetLayers().SelectLayer(0);
      ASSERT_TRUE(editor.GetLayers().SaveCurrent());
      ASSERT_EQ(editor.GetLayers().LoadLayer(path.string(), false), TLayerList::kLoadedEffect);
      // The page's text on selection, then the file as loaded (built by its selection).
      ASSERT_GE(docs.texts.size(), 2u);
      for (const std::string& text : docs.texts) EXPECT_EQ(text, description);
    }
  }
  SetPropertyControls(nullptr);
  fs::remove(path);
}

// What the windows are asked to tell the user.
class TWarningLog : public TEditorView {
 public:
  void ReportWarning(const std::string& text) override { warnings.push_back(text); }
  std::vector<std::string> warnings;
};

std::vector<std::string>* gOutput = nullptr;

// The loader ends a line only at a line feed: a file of CR-only lines is one line to it,
// which the Script page would show as many. It opens as it is, with a warning.
TEST(ControlEditLineEnds, AFileWithCrOnlyLineEndsOpensWithAWarning) {
  const TTestFolder folder;
  const fs::path path = folder.Dir() / "crlines.lua";
  const std::string crOnly = "-- sparks\rSetNumParticles(5)\rpPosition:Init(dLocus)\r";
  const struct {
    std::string bytes;
    const char* says;  // null: no warning
  } cases[] = {
      {crOnly, "reads the whole file as one line"},
      {"-- sparks\nSetNumParticles(5)\r-- two\rpPosition:Init(dLocus)\n", "reads each of the 2 lines ended so"},
      {WithLineEnds(kEffect, "\n"), nullptr},
      {WithLineEnds(kEffect, "\r\n"), nullptr},
      {"SetNumParticles(5)\r\r\npPosition:Init(dLocus)\n", nullptr},  // a CR before a line feed's CR LF
  };
  std::vector<std::string> output;
  gOutput = &output;
  SetOutputWriter([](const std::string& text) { gOutput->push_back(text); });
  for (const auto& c : cases) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + (append ? " (append)" : " (open)"));
      TAnimWindow preview{800, 600};
      TTextPage page;
      TEditor editor{&preview, &page};
      TWarningLog view;
      editor.SetView(&view);
      std::ofstream(path, std::ios::binary) << c.bytes;
      output.clear();
      if (append) editor.GetLayers().AddLayerFile(path.string());
      else editor.GetLayers().LoadLayer(path.string(), false);
      ASSERT_EQ(editor.GetLayers().GetCount(), 1);
      EXPECT_EQ(editor.GetLayers().Get(0).text, c.bytes) << "the text is not changed";
      std::ostringstream onDisk;
      onDisk << std::ifstream(path, std::ios::binary).rdbuf();
      EXPECT_EQ(onDisk.str(), c.bytes) << "nor is the file";
      if (!c.says) {
        EXPECT_TRUE(view.warnings.empty());
        continue;
      }
      ASSERT_EQ(view.warnings.size(), 1u);
      EXPECT_EQ(view.warnings[0], LoneCrLineEndsWarning(path.string(), c.bytes));
      EXPECT_NE(view.warnings[0].find(c.says), std::string::npos) << view.warnings[0];
      EXPECT_NE(view.warnings[0].find("[" + path.string() + "] ends its lines with CR alone"), std::string::npos);
      EXPECT_EQ(std::count(output.begin(), output.end(), "WARNING: " + view.warnings[0]), 1);
    }
  }
  SetOutputWriter(nullptr);
  fs::remove(path);
}

}  // namespace
