// What control edits and new control calls write into a script keeps the script's own
// line end, down to the saved file: a CR LF or CR script gets no lone LF from them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "controlinsertion.h"
#include "editor.h"
#include "graphwriteback.h"
#include "previewenv.h"
#include "propertyedit.h"
#include "scriptinsertion.h"
#include "scriptpage.h"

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
  const fs::path path = fs::temp_directory_path() / ("kestrix_lineends_" + std::to_string(getpid()) + ".lua");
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

}  // namespace
