// Container files: the text written for the layers, the layers read back from it, and
// what the editor does with a container that does not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "container.h"
#include "containerfile.h"
#include "editor.h"
#include "modelfixture.h"

namespace {

namespace fs = std::filesystem;

const char kEffect[] = "SetNumParticles(4)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// Names a layer can have that need escaping, and some that do not.
const std::string kAwkwardNames[] = {
    "plain", "say \"hi\"", "back\\slash", "line\nfeed", "carriage\rreturn", std::string("zero\0byte", 9),
    "bell\a7", "tab\tand\x7f", "\xc3\xa9t\xc3\xa9", "\\\"\\", "",
};

TEST(ContainerFile, WrittenThenReadGivesTheSameSpecsAndPositions) {
  std::vector<TContainerEntry> entries;
  f32 x = -3.456f;
  for (const std::string& name : kAwkwardNames) {
    entries.push_back({name + ".lua", x, 1000.5f - x});
    x += 17.25f;
  }
  const std::string text = ContainerTextOf(entries);
  TContainerReader reader;
  ASSERT_TRUE(reader.Read(text)) << reader.GetError() << "\n" << text;
  ASSERT_EQ(reader.GetEntries().size(), entries.size()) << text;
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(reader.GetEntries()[i].spec, entries[i].spec) << i;
    EXPECT_NEAR(reader.GetEntries()[i].x, entries[i].x, 0.005) << i;
    EXPECT_NEAR(reader.GetEntries()[i].y, entries[i].y, 0.005) << i;
  }
  EXPECT_EQ(ContainerTextOf(reader.GetEntries()), text) << "a second round changes nothing";
}

TEST(ContainerFile, LinesAreOnePerEntryWithEscapedSpecsAndTwoDecimals) {
  struct Case {
    TContainerEntry entry;
    const char* line;
  };
  const Case cases[] = {
      {{"a.lua", 100, 200}, "CreateFx{spec=\"a.lua\",x=100.00,y=200.00,layer=0};\n"},
      {{"b.lua", -3.456f, 0}, "CreateFx{spec=\"b.lua\",x=-3.46,y=0.00,layer=0};\n"},
      {{"c.lua", -0.0f, -0.004f}, "CreateFx{spec=\"c.lua\",x=0.00,y=0.00,layer=0};\n"},
      {{"q\"\\.lua", 0, 0}, "CreateFx{spec=\"q\\\"\\\\.lua\",x=0.00,y=0.00,layer=0};\n"},
      {{"l\nr\r.lua", 0, 0}, "CreateFx{spec=\"l\\nr\\r.lua\",x=0.00,y=0.00,layer=0};\n"},
      {{std::string("z\0""1.lua", 7), 0, 0}, "CreateFx{spec=\"z\\0001.lua\",x=0.00,y=0.00,layer=0};\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainerTextOf({c.entry}), c.line);
}

TEST(ContainerFile, PositionsWithoutADecimalSpellingAreWrittenAsReadingTakesThem) {
  const f32 inf = std::numeric_limits<f32>::infinity();
  const std::vector<TContainerEntry> entries{{"a.lua", std::numeric_limits<f32>::quiet_NaN(), inf}, {"b.lua", -inf, 1e30f}};
  const std::string text = ContainerTextOf(entries);
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  TContainerReader reader;
  ASSERT_TRUE(reader.Read(text)) << reader.GetError();
  ASSERT_EQ(reader.GetEntries().size(), 2u);
  EXPECT_EQ(reader.GetEntries()[0].x, 0.0f);
  EXPECT_EQ(reader.GetEntries()[0].y, std::numeric_limits<f32>::max());
  EXPECT_EQ(reader.GetEntries()[1].x, -std::numeric_limits<f32>::max());
  EXPECT_EQ(ContainerTextOf(reader.GetEntries()), text);
}

TEST(ContainerFile, ContainersWrittenBeforeStillRead) {
  TContainerReader reader;
  ASSERT_TRUE(reader.Read("CreateFx{spec=\"fire.lua\",x=400.00,y=300.00,layer=0};\n"
                          "CreateFx{spec=\"smoke.lua\",x=-12.50,y=0.00,layer=0};\n"
                          "CreateFx{x=7}\nCreateFx('not a table')\n"));
  ASSERT_EQ(reader.GetEntries().size(), 4u);
  EXPECT_EQ(reader.GetEntries()[1].spec, "smoke.lua");
  EXPECT_EQ(reader.GetEntries()[1].x, -12.5f);
  EXPECT_EQ(reader.GetEntries()[2].spec, "") << "missing fields are empty or 0";
  EXPECT_EQ(reader.GetEntries()[2].x, 7.0f);
  EXPECT_EQ(reader.GetEntries()[3].spec, "");
}

TEST(ContainerFile, TextsThatDoNotRunFailWithTheirMessage) {
  struct Case {
    std::string text;
    size_t entries;       // made before the failure
    const char* message;  // a part of the error
  };
  const Case cases[] = {
      {"CreateFx{spec=\"\".lua\",x=1,y=2,layer=0};\n", 0, "when parsing"},
      {"CreateFx{spec=\"a.lua\"}\nCreateFx{spec=\"b.lua\"\n", 0, "when parsing"},
      {"CreateFx{spec=\"a.lua\"}\nerror('broken here')\n", 1, "broken here"},
      {"CreateFx{spec=\"a.lua\"}\nnosuch()\n", 1, "nosuch"},
      {"error('')", 0, ":1:"},
      {"_ALERT = nil LuaErrorMessage = nil CreateFx{} error('x')", 1, ":1: x"},
      {std::string("CreateFx{spec=\"a.lua\"}\0 CreateFx{spec=\"b.lua\"}", 45), 0, "when parsing"},
  };
  for (const Case& c : cases) {
    TContainerReader reader;
    EXPECT_FALSE(reader.Read(c.text)) << c.text;
    EXPECT_EQ(reader.GetEntries().size(), c.entries) << c.text;
    EXPECT_NE(reader.GetError().find(c.message), std::string::npos) << c.text << " -> " << reader.GetError();
  }
}

class ContainerTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return mFolder.Path(name); }
  Lines TakeOutput() { return mOutput.Take(); }

  TTestFolder mFolder{"kestrix_container_"};
  const fs::path& mDir = mFolder.Dir();
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

TEST_F(ContainerTest, LayersWithQuotesInTheirNamesSaveAndOpenAgain) {
  for (const std::string name : {"say \"hi\"", "plain"}) {
    Spill(mDir / (name + ".lua"), kEffect);
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path(name + ".lua"), false), TLayerList::kLoadedEffect) << name;
  }
  mPreview.GetSystem(0)->GetDrawSpec().mMatrix[2] = TVec3(12.5f, -7, 1);
  mPreview.GetSystem(1)->GetDrawSpec().mMatrix[2] = TVec3(300, 40.25f, 1);
  ASSERT_TRUE(SaveContainer(mEditor, Path("group.lua")));

  TAnimWindow preview(800, 600);
  TTextPage page;
  TEditor reopened(&preview, &page);
  EXPECT_EQ(reopened.GetLayers().LoadLayer(Path("group.lua"), false), TLayerList::kLoadedOther);
  ASSERT_EQ(reopened.GetLayers().GetCount(), 2) << Slurp(mDir / "group.lua");
  EXPECT_EQ(reopened.GetLayers().Get(0).name, "say \"hi\"");
  EXPECT_EQ(reopened.GetLayers().Get(1).name, "plain");
  EXPECT_EQ(reopened.GetLayers().GetContainerPath(), Path("group.lua"));
  const f32 expected[2][2] = {{12.5f, -7}, {300, 40.25f}};
  for (int i = 0; i < 2; ++i) {
    f32 x = 0, y = 0;
    ASSERT_TRUE(preview.GetSystemPosition(i, x, y));
    EXPECT_FLOAT_EQ(x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(y, expected[i][1]) << i;
  }
}

TEST_F(ContainerTest, AContainerThatDoesNotLoadIsReportedAndNeverASaveTarget) {
  Spill(mDir / "a.lua", kEffect);
  const std::string good = "CreateFx{spec=\"a.lua\",x=1.00,y=2.00,layer=0};\n";
  struct Case {
    const char* label;
    std::string text;
    int layers;           // placed before the failure
    const char* message;  // in the output line
  };
  const Case cases[] = {
      {"does not compile", good + "CreateFx{spec=\"\".lua\",x=1,y=2,layer=0};\n", 0, "when parsing"},
      {"fails while running", good + "nosuch()\n", 1, "nosuch"},
      {"names a missing file", good + "CreateFx{spec=\"gone.lua\",x=1.00,y=2.00,layer=0};\n", 1,
       "Couldn't find particle"},
  };
  for (const Case& c : cases) {
    // The same file loaded whole before: it must not stay the target either.
    Spill(mDir / "fx.lua", good);
    mEditor.GetLayers().LoadLayer(Path("fx.lua"), false);
    ASSERT_EQ(mEditor.GetLayers().GetContainerPath(), Path("fx.lua")) << c.label;
    mEditor.GetLayers().DeleteAll();
    TakeOutput();

    Spill(mDir / "fx.lua", c.text);
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(Path("fx.lua"), false), TLayerList::kLoadedOther) << c.label;
    EXPECT_EQ(mEditor.GetLayers().GetCount(), c.layers) << c.label;
    EXPECT_EQ(mEditor.GetLayers().GetContainerPath(), "") << c.label;
    const Lines output = TakeOutput();
    std::string all;
    for (const std::string& line : output) all += line + "\n";
    EXPECT_NE(all.find(c.message), std::string::npos) << c.label << ":\n" << all;
    if (std::string(c.label) != "names a missing file") {
      ASSERT_GE(output.size(), 2u) << c.label;
      EXPECT_EQ(output[0], "-------------------") << c.label;
      EXPECT_EQ(output[1].rfind("Couldn't load container file [" + Path("fx.lua") + "]: ", 0), 0u) << output[1];
    }
    EXPECT_EQ(Slurp(mDir / "fx.lua"), c.text) << c.label;
    mEditor.GetLayers().DeleteAll();
  }
}

// A container holding a zero byte is not script text: refused before it runs, with
// nothing loaded and the file left as it is.
TEST_F(ContainerTest, AContainerHoldingAZeroByteIsRefusedBeforeItRuns) {
  Spill(mDir / "a.lua", kEffect);
  const std::string good = "CreateFx{spec=\"a.lua\",x=1.00,y=2.00,layer=0};\n";
  const std::string text = good + std::string("\0", 1) + good;
  Spill(mDir / "fx.lua", text);
  TakeOutput();
  EXPECT_EQ(mEditor.GetLayers().LoadLayer(Path("fx.lua"), false), TLayerList::kLoadFailed);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 0);
  EXPECT_EQ(mEditor.GetLayers().GetContainerPath(), "");
  std::string all;
  for (const std::string& line : TakeOutput()) all += line + "\n";
  EXPECT_NE(all.find("binary data"), std::string::npos) << all;
  EXPECT_EQ(Slurp(mDir / "fx.lua"), text);
}

TEST_F(ContainerTest, ASystemPlacedBeyondTheIntRangeStillMoves) {
  Spill(mDir / "a.lua", kEffect);
  Spill(mDir / "fx.lua", "CreateFx{spec=\"a.lua\",x=1e30,y=-1e300,layer=0};\n");
  mEditor.GetLayers().LoadLayer(Path("fx.lua"), false);
  ASSERT_EQ(mPreview.GetSystemCount(), 1);
  mPreview.MoveSystem(0, 5, -5);
  f32 x = 0, y = 0;
  ASSERT_TRUE(mPreview.GetSystemPosition(0, x, y));
  EXPECT_FLOAT_EQ(x, 2147483647.0 + 5);
  EXPECT_FLOAT_EQ(y, -2147483648.0 - 5);
}

}  // namespace
