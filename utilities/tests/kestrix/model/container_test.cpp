// Container files: the text written for the layers, the layers read back from it, and
// what the editor does with a container that does not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "container.h"
#include "containercheck.h"
#include "containerfile.h"
#include "editor.h"
#include "enginefile.h"
#include "fxsprite.h"
#include "modelfixture.h"
#include "scriptfilecheck.h"

namespace {

namespace fs = std::filesystem;

// An effect script that makes particles and does not mention CreateFx, so LoadLayer returns
// kLoadedEffect for a file holding it. The container files in these tests call CreateFx and come
// back as kLoadedOther when they are opened.
const char kEffect[] = "SetNumParticles(4)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// Names a layer can have that need escaping, and some that do not.
const std::string kAwkwardNames[] = {
    "plain", "say \"hi\"", "back\\slash", "line\nfeed", "carriage\rreturn", std::string("zero\0byte", 9),
    "bell\a7", "tab\tand\x7f", "\xc3\xa9t\xc3\xa9", "\\\"\\", "",
};

// Each awkward name goes through ContainerTextOf, which escapes it, and back through
// TContainerReader, which runs the text as a script. An escape that the two sides treat
// differently shows up as a changed spec or as a text that does not run.
TEST(ContainerFile, WrittenThenReadGivesTheSameSpecsAndPositions) {
  std::vector<TContainerEntry> entries;
  // Three decimals on purpose: the text keeps two, so -3.456 is written as -3.46 and comes back
  // 0.004 off. Whole numbers would not show that positions are rounded.
  f32 x = -3.456f;
  for (const std::string& name : kAwkwardNames) {
    entries.push_back({name + ".lua", x, 1000.5f - x});
    x += 17.25f;
  }
  const std::string text = ContainerTextOf(entries);
  TContainerReader reader;
  // ASSERT and not EXPECT, here and on the count below, because the loop indexes the entries read
  // and would run past their end if some were missing.
  ASSERT_TRUE(reader.Read(text)) << reader.GetError() << "\n" << text;
  ASSERT_EQ(reader.GetEntries().size(), entries.size()) << text;
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(reader.GetEntries()[i].spec, entries[i].spec) << i;
    // Half of the last decimal written is the most that rounding to two decimals can move a value.
    EXPECT_NEAR(reader.GetEntries()[i].x, entries[i].x, 0.005) << i;
    EXPECT_NEAR(reader.GetEntries()[i].y, entries[i].y, 0.005) << i;
  }
  // The first write does the rounding, and the second starts from rounded values: -3.456 becomes
  // -3.46, which is read and written as -3.46 again. Saving an opened container without changes
  // therefore keeps its text.
  EXPECT_EQ(ContainerTextOf(reader.GetEntries()), text) << "a second round changes nothing";
}

TEST(ContainerFile, LinesAreOnePerEntryWithEscapedSpecsAndTwoDecimals) {
  struct Case {
    // An entry that leaves out its fourth value gets layer 0, which is why most of the expected
    // lines end in layer=0.
    TContainerEntry entry;
    const char* line;
  };
  // The expected lines fix the file format byte for byte. Minus zero and -0.004 are written as
  // 0.00, without a sign. The zero byte is written as \000, with three digits, so that the digit 1
  // after it is not taken into the escape. The C++ literal is split after \0 for the same reason,
  // and its length of 7 counts z, the zero byte and 1.lua.
  const Case cases[] = {
      {{"a.lua", 100, 200}, "CreateFx{spec=\"a.lua\",x=100.00,y=200.00,layer=0};\n"},
      {{"b.lua", -3.456f, 0}, "CreateFx{spec=\"b.lua\",x=-3.46,y=0.00,layer=0};\n"},
      {{"c.lua", -0.0f, -0.004f}, "CreateFx{spec=\"c.lua\",x=0.00,y=0.00,layer=0};\n"},
      {{"q\"\\.lua", 0, 0}, "CreateFx{spec=\"q\\\"\\\\.lua\",x=0.00,y=0.00,layer=0};\n"},
      {{"l\nr\r.lua", 0, 0}, "CreateFx{spec=\"l\\nr\\r.lua\",x=0.00,y=0.00,layer=0};\n"},
      {{std::string("z\0""1.lua", 7), 0, 0}, "CreateFx{spec=\"z\\0001.lua\",x=0.00,y=0.00,layer=0};\n"},
      {{"d.lua", 1, 2, -3}, "CreateFx{spec=\"d.lua\",x=1.00,y=2.00,layer=-3};\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainerTextOf({c.entry}), c.line);
}

// The written text is run as a script, where a bare nan or inf would be the name of a global
// variable and not a number. So the writer has to pick a number for each such value: 0 for
// not-a-number, and the largest f32 with the matching sign for an infinity.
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
  // Equality and not nearness: the digits written for the largest f32 must be enough to read back
  // that very value.
  EXPECT_EQ(reader.GetEntries()[0].y, std::numeric_limits<f32>::max());
  EXPECT_EQ(reader.GetEntries()[1].x, -std::numeric_limits<f32>::max());
  // The replaced values are ordinary numbers by now, so a second write gives the same text, as
  // with the rounded positions above.
  EXPECT_EQ(ContainerTextOf(reader.GetEntries()), text);
}

TEST(ContainerFile, ContainersWrittenBeforeStillRead) {
  TContainerReader reader;
  // Besides the written form, the reader takes calls without a semicolon, calls with fields left
  // out, and a call whose argument is no table. The last two still make an entry, so the entries
  // stay in step with the calls: four calls, four entries.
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

// A layer is a whole number in the entry but may be written as any Lua value. Fractions lose their
// decimals toward zero (-1.7 gives -1, not -2), values past the i32 range stop at its ends, a
// numeric string is converted, and a table or a missing field gives 0.
TEST(ContainerFile, TheLayerFieldIsReadCutTowardZero) {
  // The smallest i32 is spelled as -2147483647 - 1 because the literal 2147483648 does not fit a
  // 32-bit int, even with a minus sign before it.
  const std::pair<const char*, i32> cases[] = {
      {"layer=1", 1}, {"layer=-1.7", -1}, {"layer=2.9", 2}, {"layer=1e30", 2147483647},
      {"layer=-1e30", -2147483647 - 1}, {"layer='3'", 3}, {"layer={}", 0}, {"x=1", 0},
  };
  for (const auto& [fields, layer] : cases) {
    TContainerReader reader;
    ASSERT_TRUE(reader.Read(std::string("CreateFx{spec=\"a.lua\",") + fields + "}")) << fields << reader.GetError();
    ASSERT_EQ(reader.GetEntries().size(), 1u) << fields;
    EXPECT_EQ(reader.GetEntries()[0].layer, layer) << fields;
    // The search text includes the closing brace, so layer=2 cannot be matched by the start of a
    // longer number. It also shows that the cut or clamped value is what a later save writes.
    EXPECT_NE(ContainerTextOf(reader.GetEntries()).find(",layer=" + std::to_string(layer) + "};"), std::string::npos)
        << fields;
  }
}

TEST(ContainerFile, TextsThatDoNotRunFailWithTheirMessage) {
  struct Case {
    std::string text;
    size_t entries;       // made before the failure
    const char* message;  // a part of the error
  };
  // A syntax error stops the text before its first line runs, so the second case has no entries
  // although its first line is sound. An error while running keeps the entries made up to it. An
  // empty error message still carries its line, and a script that clears _ALERT and
  // LuaErrorMessage does not lose the message, since the reader gets it without them.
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
    // Read returning false does not empty the entries: a caller that wants just complete
    // containers has to look at the result and not at the count.
    EXPECT_EQ(reader.GetEntries().size(), c.entries) << c.text;
    EXPECT_NE(reader.GetError().find(c.message), std::string::npos) << c.text << " -> " << reader.GetError();
  }
}

// A loop around CreateFx is stopped at the call past the bound; a name no file can have
// is not kept: its entry holds why, naming its line, and the run goes on.
TEST(ContainerFile, CreateFxStopsAtTheCallPastTheLayerBoundAndKeepsNoNameNoFileHas) {
  const std::string longName = "local name = string.rep('x', " + std::to_string(kMaxEntryName - 4) + ") .. '.lua'\n";
  struct Case {
    std::string text;
    size_t entries;
    const char* error;  // empty: it runs
    bool overBound;
  };
  // The bound lies between 256 calls, which run, and 257, which fail. The pcall case shows that a
  // script cannot catch the stop and carry on: the loop has no other end. In the _ALERT case the
  // script's own handler would loop forever if it were called for the error. A name that is too
  // long is not an error of the run, so its case has an empty error and three entries.
  const Case cases[] = {
      {"for i = 1, 100000 do CreateFx{spec = 'a.lua'} end", kMaxOpenLayers,
       ":1: CreateFx is called more than 256 times; one open loads at most 256 layers", true},
      {"for i = 1, 256 do CreateFx{spec = 'a.lua'} end", kMaxOpenLayers, "", false},
      {"for i = 1, 257 do CreateFx{} end", kMaxOpenLayers, "more than 256 times", true},
      {"while true do pcall(CreateFx, {}) end", kMaxOpenLayers, "more than 256 times", true},
      {"_ALERT = function() while true do end end for i = 1, 300 do CreateFx{} end", kMaxOpenLayers,
       "more than 256 times", true},
      {longName + "CreateFx{spec = name}", 1, "", false},
      {longName + "CreateFx{spec = 'a.lua'} CreateFx{spec = name .. 'x'} CreateFx{spec = 'b.lua'}", 3, "", false},
  };
  for (const Case& c : cases) {
    TContainerReader reader;
    EXPECT_EQ(reader.Read(c.text, "box.lua"), std::string(c.error).empty()) << c.text;
    EXPECT_EQ(reader.GetEntries().size(), c.entries) << c.text;
    // An empty expected text is found in whatever the reader reports, so for the cases that run,
    // the result of Read above is the real check.
    EXPECT_NE(reader.GetError().find(c.error), std::string::npos) << c.text << " -> " << reader.GetError();
    EXPECT_EQ(reader.IsOverBound(), c.overBound) << c.text;
  }
  TContainerReader reader;
  ASSERT_TRUE(reader.Read(longName + "CreateFx{spec = name}"));
  EXPECT_EQ(reader.GetEntries()[0].spec, std::string(kMaxEntryName - 4, 'x') + ".lua");
  EXPECT_EQ(reader.GetEntries()[0].problem, "");
  // The same reader is used a second time. It holds three entries afterwards and not four, so Read
  // starts from an empty list instead of adding to the entries of the run before.
  ASSERT_TRUE(reader.Read(longName + "CreateFx{spec = 'a.lua'} CreateFx{spec = name .. 'x'} CreateFx{spec = 'b.lua'}",
                          "box.lua"));
  ASSERT_EQ(reader.GetEntries().size(), 3u);
  EXPECT_EQ(reader.GetEntries()[1].spec, "");
  // 4096 bytes of name and the appended x make 4097. The name itself is dropped and the reason is
  // kept in its place, so whoever loads the entries can report the line without holding the long
  // text.
  EXPECT_EQ(reader.GetEntries()[1].problem,
            "box.lua:2: CreateFx: a spec of 4097 bytes names no file (file names are at most 4096 bytes)");
  EXPECT_EQ(reader.GetEntries()[2].spec, "b.lua") << "the names after it keep their entries";
}

// Calls of a count hook that runs every 1000 instructions, over one run.
int gHookCalls = 0;
// The hook is a plain function that gets no pointer of the caller's, so the count lives in a
// global variable.
void CountHookCall(lua_State*, lua_Debug*) { ++gHookCalls; }

// Runs one text in a reader of its own and returns how often the count hook fired. The hook is set
// on the reader's state before Read, which has to run the text in that same state for the count to
// mean something.
int HookCallsOf(const std::string& text) {
  TContainerReader reader;
  lua_sethook(reader.GetState(), &CountHookCall, LUA_MASKCOUNT, 1000);
  // The counter is shared by the runs, so it must go back to zero before each of them, or the
  // second result would include the first.
  gHookCalls = 0;
  EXPECT_TRUE(reader.Read(text)) << reader.GetError();
  return gHookCalls;
}

// The work of a call grows with the name it copies: it is charged to the count hook, so
// the editor's limit sees it.
TEST(ContainerFile, CreateFxChargesTheCountHookForTheNameItCopies) {
  // Both measurements use this same loop, so its own instructions cancel out in the difference and
  // what remains comes from the length of the name.
  const std::string loop = "for i = 1, 256 do CreateFx{spec = name} end";
  const int shortName = HookCallsOf("local name = 'a.lua' " + loop);
  // The name has 4004 bytes, so 256 copies are about 1 MB, or 16,016 instructions at 64 bytes
  // each. With a hook call per 1000 instructions that is about 16 calls more than for the short
  // name. The check asks for 12, which leaves room for rounding.
  const int longName = HookCallsOf("local name = string.rep('x', 4000) .. '.lua' " + loop);
  // 256 copies of 4 KB are 16,000 instructions' worth at 64 bytes an instruction.
  EXPECT_GE(longName - shortName, 12) << shortName << " and " << longName;
}

// The names the entries keep are held in the script state while it runs, under its
// memory ceiling: a run that makes many long names is stopped by the ceiling.
TEST(ContainerFile, EntryNamesCountAgainstTheScriptStatesMemoryCeiling) {
  // The loop counter is appended to make the 256 names differ. Lua keeps equal strings once, so
  // the same name each time would take just 4 KB and stay below the ceiling.
  const std::string text = "for i = 1, 256 do CreateFx{spec = string.rep('x', 4000) .. i} end";
  TContainerReader reader;
  lua_State* L = reader.GetState();
  // In this Lua a threshold of 0 starts a collection at once, so the count read on the next line
  // is close to what the state really needs and does not include garbage.
  lua_setgcthreshold(L, 0);
  // lua_getgccount reports kilobytes while the ceiling is set in bytes, hence the factor of 1024.
  // The room left above the present use is 256 << 10 bytes, that is 256 KB.
  lua_setmemlimit(L, size_t(lua_getgccount(L)) * 1024 + (256 << 10));
  EXPECT_FALSE(reader.Read(text)) << "256 names of 4 KB are 1 MB, past a ceiling 256 KB above what the state holds";
  EXPECT_NE(reader.GetError().find("memory"), std::string::npos) << reader.GetError();
  // A ceiling of 0 means none. The same text then runs in the same reader, which shows that the
  // failure came from the ceiling and that a reader stays usable after running out of memory.
  lua_setmemlimit(L, 0);
  EXPECT_TRUE(reader.Read(text)) << reader.GetError();
  EXPECT_EQ(reader.GetEntries().size(), 256u);
}

// The message boxes the windows would show.
class TErrorBoxes : public TEditorView {
 public:
  // Collects the texts instead of showing them, so tests can check which boxes appear, how many
  // and in what order. Nothing empties the list by itself; tests clear it before the step they
  // look at.
  void ReportError(const std::string& text) override { shown.push_back(text); }
  Lines shown;
};

// Gives each test a folder of its own and an editor with a preview and a text page, and catches
// both ways of reporting: lines of the output pane through mOutput, and message boxes through
// mBoxes. Many tests compare the two, because a failure of one container line belongs in the
// output alone while a refused open also shows a box.
class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { mEditor.SetView(&mBoxes); }
  std::string Path(const std::string& name) const { return mFolder.Path(name); }
  // Hands over the lines gathered so far and starts afresh, so tests also call it just to drop
  // what the setup printed.
  Lines TakeOutput() { return mOutput.Take(); }
  std::string AllOutput() {
    std::string all;
    for (const std::string& line : TakeOutput()) all += line + "\n";
    return all;
  }

  TTestFolder mFolder;
  // Refers into mFolder, so it has to be declared after it: members are built in the order of
  // their declaration.
  const fs::path& mDir = mFolder.Dir();
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TErrorBoxes mBoxes;
  // Declared last because it is given pointers to the preview and the page. It is built after them
  // and destroyed before them.
  TEditor mEditor{&mPreview, &mPage};
};

// Makes one container line. The name goes in without escaping, so it suits names free of quotes,
// backslashes and line breaks. The line break at the end matters to tests that expect an error at
// a certain line or count the lines.
std::string Line(const std::string& entryName, const std::string& fields = "x=1,y=2,layer=0") {
  return "CreateFx{spec=\"" + entryName + "\"," + fields + "};\n";
}

TEST_F(ContainerTest, LayersWithQuotesInTheirNamesSaveAndOpenAgain) {
  for (const std::string name : {"say \"hi\"", "plain"}) {
    Spill(mDir / (name + ".lua"), kEffect);
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path(name + ".lua"), false), TLayerList::kLoadedEffect) << name;
  }
  // The third row of the draw matrix holds the position. Setting it here stands for moving the
  // system in the preview, and SaveContainer has to take x and y from there. The values have at
  // most two decimals, so nothing is lost to rounding.
  mPreview.GetSystem(0)->GetDrawSpec().mMatrix[2] = TVec3(12.5f, -7, 1);
  mPreview.GetSystem(1)->GetDrawSpec().mMatrix[2] = TVec3(300, 40.25f, 1);
  ASSERT_TRUE(SaveContainer(mEditor, Path("group.lua")));

  // A second editor with its own preview has nothing but the file to go by, so what is checked
  // below cannot be left over from the editor that saved.
  TAnimWindow preview(800, 600);
  TTextPage page;
  TEditor reopened(&preview, &page);
  EXPECT_EQ(reopened.GetLayers().LoadLayer(Path("group.lua"), false), TLayerList::kLoadedOther);
  ASSERT_EQ(reopened.GetLayers().GetCount(), 2) << Slurp(mDir / "group.lua");
  EXPECT_EQ(reopened.GetLayers().Get(0).name, "say \"hi\"");
  EXPECT_EQ(reopened.GetLayers().Get(1).name, "plain");
  // A container that loads whole becomes the path a later save goes to. The tests of failed loads
  // check for the empty path instead.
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
  // The three failures differ in how far they get. A syntax error places nothing, although the
  // good line comes first. A runtime error keeps the layer placed before it. A missing file fails
  // on its own line, and the script itself runs to its end.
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
    // Makes sure the path really is set before the broken load. Without this, an empty path
    // afterwards would prove nothing.
    ASSERT_EQ(mEditor.GetLayers().GetContainerPath(), Path("fx.lua")) << c.label;
    mEditor.GetLayers().DeleteAll();
    TakeOutput();

    Spill(mDir / "fx.lua", c.text);
    // Still kLoadedOther and not kLoadFailed: the result says that the file was treated as a
    // container, not that it loaded whole. Callers learn the latter from GetContainerPath.
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(Path("fx.lua"), false), TLayerList::kLoadedOther) << c.label;
    EXPECT_EQ(mEditor.GetLayers().GetCount(), c.layers) << c.label;
    EXPECT_EQ(mEditor.GetLayers().GetContainerPath(), "") << c.label;
    const Lines output = TakeOutput();
    std::string all;
    for (const std::string& line : output) all += line + "\n";
    EXPECT_NE(all.find(c.message), std::string::npos) << c.label << ":\n" << all;
    // With a missing file the script itself runs, so there is no report about the container file
    // as a whole, just the line about the particle that was not found.
    if (std::string(c.label) != "names a missing file") {
      ASSERT_GE(output.size(), 2u) << c.label;
      EXPECT_EQ(output[0], "-------------------") << c.label;
      // rfind with start position 0 can match at the very beginning and nowhere else, so comparing
      // with 0 asks whether the line starts with this text.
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
  // The length argument is needed to get a string of one zero byte; without it the literal would
  // end at that byte and give an empty string. The lines on both sides are valid, so the zero byte
  // is the sole reason to refuse the file.
  const std::string text = good + std::string("\0", 1) + good;
  Spill(mDir / "fx.lua", text);
  TakeOutput();
  // Unlike a script that fails, which gives kLoadedOther and keeps the layers placed so far, this
  // file is turned away before its first line can place something.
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
  // Both positions are far outside the int range, and -1e300 does not even fit an f32. They have
  // to end at the limits of the range and not wrap around to some other place.
  Spill(mDir / "fx.lua", "CreateFx{spec=\"a.lua\",x=1e30,y=-1e300,layer=0};\n");
  mEditor.GetLayers().LoadLayer(Path("fx.lua"), false);
  ASSERT_EQ(mPreview.GetSystemCount(), 1);
  mPreview.MoveSystem(0, 5, -5);
  f32 x = 0, y = 0;
  ASSERT_TRUE(mPreview.GetSystemPosition(0, x, y));
  // At this size neighbouring f32 values are more than 100 apart, so the step of 5 disappears in
  // rounding. What the check pins down is that the system still stands at the edge of the int
  // range after the move.
  EXPECT_FLOAT_EQ(x, 2147483647.0 + 5);
  EXPECT_FLOAT_EQ(y, -2147483648.0 - 5);
}

}  // namespace

namespace {

// "@" in an expected text stands for the test's folder.
std::string At(const std::string& text, const fs::path& dir) {
  std::string out;
  for (char c : text) out += c == '@' ? dir.string() : std::string(1, c);
  return out;
}

TEST_F(ContainerTest, AContainerThatNamesItselfDirectlyOrThroughOthersIsRefusedBeforeAnythingLoads) {
  Spill(mDir / "a.lua", kEffect);
  // The folder has to exist before two.lua is written into it.
  fs::create_directories(mDir / "sub");
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // the first is opened
    const char* problem;
  };
  // The paths in the messages are joined as the containers spell them (sub/../one.lua, ./dot.lua),
  // yet the cycle is found, so files are compared by identity and not by spelling. In the last
  // case the chain starts at mid.lua: top.lua leads to the cycle but is not part of it.
  const Case cases[] = {
      {"names itself", {{"self.lua", Line("a.lua") + Line("self.lua")}},
       "The container names itself: @/self.lua -> @/self.lua."},
      {"by another spelling", {{"dot.lua", Line("./dot.lua")}}, "The container names itself: @/dot.lua -> @/./dot.lua."},
      {"two name each other",
       {{"one.lua", Line("a.lua") + Line("sub/two.lua")}, {"sub/two.lua", Line("a.lua") + Line("../one.lua")}},
       "The containers name each other in a cycle: @/one.lua -> @/sub/two.lua -> @/sub/../one.lua."},
      {"a cycle below the one opened",
       {{"top.lua", Line("mid.lua") + Line("mid.lua")}, {"mid.lua", Line("low.lua")}, {"low.lua", Line("mid.lua")}},
       "The containers name each other in a cycle: @/mid.lua -> @/low.lua -> @/mid.lua."},
  };
  for (const Case& c : cases) {
    for (const auto& [name, text] : c.files) Spill(mDir / name, text);
    const std::string opened = Path(c.files[0].first), problem = At(c.problem, mDir);
    TakeOutput();
    mBoxes.shown.clear();
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(opened, false), TLayerList::kLoadFailed) << c.label;
    EXPECT_EQ(mEditor.GetLayers().GetCount(), 0) << c.label;
    EXPECT_EQ(mEditor.GetHistory().GetCount(), 0) << c.label << ": nothing recorded";
    EXPECT_EQ(TakeOutput(), Lines{"ERROR: Couldn't load particle " + opened + ": " + problem}) << c.label;
    EXPECT_EQ(mBoxes.shown, Lines{"Couldn't load the file [" + opened + "].\n\n" + problem}) << c.label;
    EXPECT_FALSE(mEditor.GetLayers().CheckLoadable(opened)) << c.label << ": refused before the open layers go";
    // The boxes were not cleared after LoadLayer, so the second one comes from CheckLoadable. Both
    // ways in refuse the file, and each reports it once.
    EXPECT_EQ(mBoxes.shown.size(), 2u) << c.label;
  }
}

TEST_F(ContainerTest, ContainersNestSixteenDeepAtMostAndOneNamedTwiceIsNoCycle) {
  Spill(mDir / "a.lua", kEffect);
  // n1 names n2 ... n17 names the effect.
  for (int k = 1; k <= 17; ++k)
    Spill(mDir / ("n" + std::to_string(k) + ".lua"), Line(k == 17 ? "a.lua" : "n" + std::to_string(k + 1) + ".lua"));
  // The same file twice side by side is allowed. A cycle needs a container that is named again
  // below itself.
  Spill(mDir / "twice.lua", Line("n17.lua") + Line("n17.lua", "x=5,y=6,layer=0"));
  struct Case {
    const char* opened;
    int layers;
    const char* problem;  // in the output; empty when it loads
  };
  // From n2 to n17 are 16 containers, which is the most allowed; starting at n1 makes 17, and n17
  // is the one found too deep. The effect at the end of the chain does not count as a level.
  const Case cases[] = {
      {"n2.lua", 1, ""},
      {"n1.lua", 0, "The containers nest more than 16 deep: @/n17.lua is below @/n1.lua at depth 17."},
      {"twice.lua", 2, ""},
  };
  for (const Case& c : cases) {
    TakeOutput();
    mBoxes.shown.clear();
    const std::string problem = At(c.problem, mDir);
    // Checked next to the load so that the two cannot drift apart: what CheckLoadable lets through
    // must load, and what it turns down must place nothing.
    EXPECT_EQ(mEditor.GetLayers().CheckLoadable(Path(c.opened)), problem.empty()) << c.opened;
    mEditor.GetLayers().LoadLayer(Path(c.opened), false);
    EXPECT_EQ(mEditor.GetLayers().GetCount(), c.layers) << c.opened;
    const std::string output = AllOutput();
    if (problem.empty()) {
      EXPECT_EQ(mBoxes.shown, Lines{}) << c.opened;
      EXPECT_EQ(output.find("ERROR"), std::string::npos) << c.opened << ":\n" << output;
    } else {
      EXPECT_NE(output.find(problem), std::string::npos) << c.opened << ":\n" << output;
    }
    mEditor.GetLayers().DeleteAll();
  }
}

TEST_F(ContainerTest, AContainerThatDoesNotRunIsRefusedBeforeTheOpenLayersAreTouched) {
  Spill(mDir / "a.lua", kEffect);
  // This layer stands for the user's open work. After each refusal it must still be there, because
  // the check comes before the open layers are given up.
  ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path("a.lua"), false), TLayerList::kLoadedEffect);
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // the first is opened
    const char* problem;  // the start of the reason
    const char* where;    // the script's message names its file and line
  };
  const Case cases[] = {
      {"does not compile", {{"fx.lua", Line("a.lua") + "CreateFx{spec=\"\".lua\"}\n"}},
       "The container [@/fx.lua] does not run: ", "fx.lua:2:"},
      {"one it names fails while running",
       {{"fx.lua", Line("a.lua") + Line("inner.lua")}, {"inner.lua", Line("a.lua") + "nosuch()\n"}},
       "The container [@/inner.lua] does not run: ", "inner.lua:2:"},
  };
  for (const Case& c : cases) {
    for (const auto& [name, text] : c.files) Spill(mDir / name, text);
    const std::string opened = Path(c.files[0].first), problem = At(c.problem, mDir);
    TakeOutput();
    mBoxes.shown.clear();
    // Just the check is run here, as in LayerList callers that ask before replacing layers. It
    // reports the failure itself, with one output line and one box, so a caller has nothing to
    // add.
    EXPECT_FALSE(mEditor.GetLayers().CheckLoadable(opened)) << c.label;
    const Lines output = TakeOutput();
    ASSERT_EQ(output.size(), 1u) << c.label;
    EXPECT_EQ(output[0].rfind("ERROR: Couldn't load particle " + opened + ": " + problem, 0), 0u) << output[0];
    EXPECT_NE(output[0].find(c.where), std::string::npos) << output[0];
    ASSERT_EQ(mBoxes.shown.size(), 1u) << c.label;
    EXPECT_NE(mBoxes.shown[0].find(problem), std::string::npos) << mBoxes.shown[0];
    EXPECT_NE(mBoxes.shown[0].find(c.where), std::string::npos) << mBoxes.shown[0];
    ASSERT_EQ(mEditor.GetLayers().GetCount(), 1) << c.label;
    EXPECT_EQ(mEditor.GetLayers().Get(0).name, "a") << c.label;
  }
  // The same file names with sound texts pass now. A refusal is not remembered: each check goes by
  // what the files hold at that time.
  Spill(mDir / "fx.lua", Line("a.lua") + Line("inner.lua"));
  Spill(mDir / "inner.lua", Line("a.lua"));
  EXPECT_TRUE(mEditor.GetLayers().CheckLoadable(Path("fx.lua")));
}

TEST_F(ContainerTest, ContainerErrorsNameTheContainerFileAndItsLine) {
  Spill(mDir / "a.lua", kEffect);
  const std::string cases[][2] = {
      {Line("a.lua") + "CreateFx{spec=\"\".lua\"}\n", "box.lua:2:"},
      {Line("a.lua") + "\nerror('broken here')\n", "box.lua:3: broken here"},
      // A value that is no text: its kind, at the line that raised it.
      {Line("a.lua") + "\nerror({code = 7})\n", "box.lua:3: (error object is a table value)"},
      {Line("a.lua") + "\nerror(L\"wide\", 0)\n", "box.lua:3: (error object is a wstring value)"},
  };
  for (const auto& [text, where] : cases) {
    Spill(mDir / "box.lua", text);
    TakeOutput();
    mEditor.GetLayers().LoadLayer(Path("box.lua"), false);
    const std::string output = AllOutput();
    EXPECT_NE(output.find("Couldn't load container file [" + Path("box.lua") + "]: "), std::string::npos) << output;
    EXPECT_NE(output.find(where), std::string::npos) << output;
    // Lua calls a chunk [string "..."] when it was loaded from text without a name of its own. Its
    // absence shows that the container is run under its file name.
    EXPECT_EQ(output.find("[string"), std::string::npos) << output;
    mEditor.GetLayers().DeleteAll();
  }
}

TEST_F(ContainerTest, AContainersStateHoldsGParent) {
  Spill(mDir / "a.lua", kEffect);
  // The script checks gParent itself and stops with an error if it is missing. The layer below
  // would then not be placed, so the count of 1 is the proof.
  Spill(mDir / "fx.lua", "if type(gParent) ~= 'userdata' then error('no parent') end\n" + Line("a.lua"));
  EXPECT_EQ(mEditor.GetLayers().LoadLayer(Path("fx.lua"), false), TLayerList::kLoadedOther);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1) << AllOutput();
  EXPECT_EQ(mEditor.GetLayers().GetContainerPath(), Path("fx.lua"));
}

TEST_F(ContainerTest, LayersFromOtherFoldersAreNamedRelativeToTheContainerAndOpenAgain) {
  const std::string layers[] = {"box/near.lua", "box/deep/sub.lua", "other/moved.lua"};
  for (const std::string& layer : layers) {
    fs::create_directories((mDir / layer).parent_path());
    // The first line differs from file to file, so comparing the texts after reopening tells which
    // file was really loaded into a layer.
    Spill(mDir / layer, "-- " + layer + "\n" + kEffect);
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path(layer), false), TLayerList::kLoadedEffect) << layer;
  }
  mPreview.GetSystem(2)->GetDrawSpec().mMatrix[2] = TVec3(7, 8, 1);
  ASSERT_TRUE(SaveContainer(mEditor, Path("box/fx.lua")));
  // Names are relative to the folder of the container, box: a file beside it has no folder part,
  // one below it keeps the subfolder, and one elsewhere is reached through "..". The folders can
  // then be moved together without breaking the container.
  EXPECT_EQ(Slurp(mDir / "box" / "fx.lua"), Line("near.lua", "x=0.00,y=0.00,layer=0") +
                                                Line("deep/sub.lua", "x=0.00,y=0.00,layer=0") +
                                                Line("../other/moved.lua", "x=7.00,y=8.00,layer=0"));

  TAnimWindow preview(800, 600);
  TTextPage page;
  TEditor reopened(&preview, &page);
  EXPECT_EQ(reopened.GetLayers().LoadLayer(Path("box/fx.lua"), false), TLayerList::kLoadedOther);
  ASSERT_EQ(reopened.GetLayers().GetCount(), 3) << AllOutput();
  for (int i = 0; i < 3; ++i) {
    // Compares the files and not the path texts, because a path put together from the container's
    // folder and a name with ".." may be spelled differently from the one built here.
    EXPECT_TRUE(fs::equivalent(reopened.GetLayers().Get(i).path, mDir / layers[i])) << reopened.GetLayers().Get(i).path;
    EXPECT_EQ(reopened.GetLayers().Get(i).text, Slurp(mDir / layers[i])) << i;
  }
  f32 x = 0, y = 0;
  ASSERT_TRUE(preview.GetSystemPosition(2, x, y));
  EXPECT_EQ(TVec2(x, y), TVec2(7, 8));
}

TEST_F(ContainerTest, ALayerThatCannotBeNamedFromTheContainerIsRefusedAtSave) {
  struct Case {
    const char* label;
    std::string savedAs;    // the layer's file, saved under this name first; empty: a.lua
    std::string container;  // the container's file name
    const char* reason;
  };
  // The search for .lua heeds upper and lower case, so SHOUT.LUA does not pass. In the last case
  // the container would overwrite one of its own layers.
  const Case cases[] = {
      {"no .lua in its name", "SHOUT.LUA", "fx.lua", "does not hold \".lua\""},
      {"a backslash in its name", "back\\slash.lua", "fx.lua", "holds a backslash"},
      {"the container itself", "", "a.lua", "is the container file itself"},
  };
  for (const Case& c : cases) {
    Spill(mDir / "a.lua", kEffect);
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path("a.lua"), false), TLayerList::kLoadedEffect);
    if (!c.savedAs.empty()) {
      // After this the layer belongs to the new file, which is why its path is taken from the
      // layer on the next lines and not from c.savedAs.
      ASSERT_TRUE(mEditor.GetLayers().SaveLayerAs(0, Path(c.savedAs))) << c.label;
    }
    const std::string layerFile = mEditor.GetLayers().Get(0).path;
    // Leaves an unsaved edit in the layer and in the page. If SaveContainer wrote the layers
    // before finding the name it cannot use, the edit would reach the file and the comparison with
    // kEffect below would fail.
    mEditor.GetLayers().Get(0).text = "-- edited\n";
    mPage.SetText("-- edited\n");
    TakeOutput();
    mBoxes.shown.clear();
    EXPECT_FALSE(SaveContainer(mEditor, Path(c.container))) << c.label;
    EXPECT_EQ(Slurp(layerFile), kEffect) << c.label << ": no layer saved";
    // For a.lua the container path is the layer's own file, which exists anyway; its unchanged
    // text was checked just above.
    if (c.container != "a.lua") {
      EXPECT_FALSE(fs::exists(mDir / c.container)) << c.label;
    }
    EXPECT_EQ(TakeOutput(), Lines{"Couldn't save container file [" + Path(c.container) + "]"}) << c.label;
    ASSERT_EQ(mBoxes.shown.size(), 1u) << c.label;
    EXPECT_NE(mBoxes.shown[0].find(c.reason), std::string::npos) << mBoxes.shown[0];
    EXPECT_NE(mBoxes.shown[0].find(layerFile), std::string::npos) << mBoxes.shown[0];
    EXPECT_EQ(mEditor.GetLayers().GetContainerPath(), "") << c.label;
    mEditor.GetLayers().DeleteAll();
  }
}

TEST_F(ContainerTest, AnAppendedContainerKeepsItsPlacesAndIsNotReplacedUnasked) {
  for (const char* name : {"fountain.lua", "camp_p1.lua", "camp_p2.lua"}) Spill(mDir / name, kEffect);
  const std::string camp = Line("camp_p1.lua", "x=0,y=60,layer=0") + Line("camp_p2.lua", "x=0,y=0,layer=1");
  Spill(mDir / "camp.lua", camp);
  ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path("fountain.lua"), false), TLayerList::kLoadedEffect);
  ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path("camp.lua"), false), TLayerList::kLoadedOther);
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 3);
  // The append makes camp.lua the save path although fountain.lua is open too and is not part of
  // it. A save would therefore add a layer to camp.lua, which is what the question below has to
  // say.
  ASSERT_EQ(mEditor.GetLayers().GetContainerPath(), Path("camp.lua"));

  EXPECT_EQ(ContainerReplaceQuestion(mEditor, Path("camp.lua")),
            "The container file [" + Path("camp.lua") +
                "] names 2 layers. Saving replaces it with a container of all 3 open layers: 1 layer added.\n\n"
                "Replace it?");
  EXPECT_EQ(ContainerReplaceQuestion(mEditor, Path("new.lua")), "") << "no file to replace";
  // Saving to another file keeps the places and the layer numbers that the appended container gave
  // its layers, such as y=60 and layer=1, and leaves camp.lua as it was.
  ASSERT_TRUE(SaveContainer(mEditor, Path("all.lua")));
  EXPECT_EQ(Slurp(mDir / "all.lua"), Line("fountain.lua", "x=0.00,y=0.00,layer=0") +
                                         Line("camp_p1.lua", "x=0.00,y=60.00,layer=0") +
                                         Line("camp_p2.lua", "x=0.00,y=0.00,layer=1"));
  EXPECT_EQ(ContainerReplaceQuestion(mEditor, Path("all.lua")), "") << "the same layers";
  EXPECT_EQ(Slurp(mDir / "camp.lua"), camp);

  // Takes away fountain.lua and leaves the two layers of camp.lua in their order, so a save would
  // change nothing and no question is needed.
  mEditor.GetLayers().DeleteLayer(0);
  EXPECT_EQ(ContainerReplaceQuestion(mEditor, Path("camp.lua")), "") << "the container's own layers again";
  // The same two files in another order do need the question, so comparing the sets of files would
  // not be enough.
  mEditor.GetLayers().MoveLayer(0, 1);
  EXPECT_NE(ContainerReplaceQuestion(mEditor, Path("camp.lua")), "") << "another order";
}

// The replace question says what the save changes in the container, also when the
// counts are equal (a Move Layer, another file in a layer's place).
TEST_F(ContainerTest, TheReplaceQuestionSaysWhatChanges) {
  for (const char* name : {"a.lua", "b.lua", "c.lua"}) Spill(mDir / name, kEffect);
  Spill(mDir / "script.lua", kEffect);
  struct Case {
    const char* label;
    std::string container;  // what the file holds before the save
    const char* changes;    // after "all 2 open layers", or nothing when no question
  };
  // The open layers are a, b. Layers are compared with their number of occurrences: a, a against
  // a, b gives one added (b) and one removed (the second a). The order is judged on the layers
  // both sides share: in c, b, a the c is removed, and b, a against a, b is a changed order, while
  // a, c, b, c just loses its two c's.
  const Case cases[] = {
      {"the same", Line("a.lua") + Line("b.lua"), nullptr},
      {"moved", Line("b.lua") + Line("a.lua"), ": the order changed"},
      {"one more", Line("a.lua"), ": 1 layer added"},
      {"two fewer", Line("a.lua") + Line("c.lua") + Line("b.lua") + Line("c.lua"), ": 2 layers removed"},
      {"another file", Line("a.lua") + Line("c.lua"), ": 1 layer added, 1 layer removed"},
      {"all of it", Line("c.lua") + Line("b.lua") + Line("a.lua"), ": 1 layer removed, the order changed"},
      {"one twice", Line("a.lua") + Line("a.lua"), ": 1 layer added, 1 layer removed"},
  };
  ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path("a.lua"), false), TLayerList::kLoadedEffect);
  ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path("b.lua"), false), TLayerList::kLoadedEffect);
  for (const Case& c : cases) {
    Spill(mDir / "box.lua", c.container);
    // Line ends each entry with a line break, so counting the breaks gives the number of layers
    // the file names.
    const size_t named = size_t(std::count(c.container.begin(), c.container.end(), '\n'));
    EXPECT_EQ(ContainerReplaceQuestion(mEditor, Path("box.lua")),
              c.changes ? "The container file [" + Path("box.lua") + "] names " + std::to_string(named) +
                              (named == 1 ? " layer" : " layers") + ". Saving replaces it with a container of all 2 open layers" + c.changes +
                              ".\n\nReplace it?"
                        : "")
        << c.label;
  }
  // script.lua holds an effect, so there are no layers to count or compare. The question says so
  // instead, as the save would destroy a script.
  EXPECT_EQ(ContainerReplaceQuestion(mEditor, Path("script.lua")),
            "The file [" + Path("script.lua") +
                "] is no container file. Saving replaces it with a container of all 2 open layers.\n\nReplace it?");
}

}  // namespace

namespace {

// A very small effect for the tests that load up to 256 layers. Like kEffect it does not mention
// CreateFx, so it counts as an effect and not as a container.
const char kTiny[] = "SetNumParticles(1)\n";

// n<first> names n<first+1> twice, ..., n<last> names a.lua twice: 2^(last-first+1) layers.
void SpillNestedPairs(const fs::path& dir, int first, int last) {
  for (int k = first; k <= last; ++k) {
    // The last file names the effect instead of a further container, which ends the chain. From n1
    // to n8 this doubles eight times and gives 256 layers.
    const std::string named = k == last ? "a.lua" : "n" + std::to_string(k + 1) + ".lua";
    Spill(dir / ("n" + std::to_string(k) + ".lua"), Line(named) + Line(named));
  }
}

std::string FlatContainer(int layers) {
  std::string text;
  for (int i = 0; i < layers; ++i) text += Line("a.lua");
  return text;
}

// An open loads at most kMaxOpenLayers layers, counted across the containers it names,
// before any of them loads: past it the file is refused with the count and the bound,
// and the open layers and the history stay as they were.
TEST_F(ContainerTest, AContainerLoadingMoreLayersThanOneOpenLoadsIsRefusedBeforeAnythingLoads) {
  Spill(mDir / "a.lua", kTiny);
  Spill(mDir / "open.lua", kEffect);
  Spill(mDir / "loop.lua", "for i = 1, 100000 do\n  CreateFx{spec=\"a.lua\"}\nend\n");
  Spill(mDir / "flat257.lua", FlatContainer(257));
  SpillNestedPairs(mDir, 1, 15);
  Spill(mDir / "twice.lua", Line("n8.lua") + Line("a.lua"));
  struct Case {
    const char* opened;
    const char* problem;
  };
  // n1 to n15 load 15 containers on the way down. On the way back each is named a second time and
  // adds what it loads: 1, 3, 7, 15, 31, 63 for n15 to n10, which makes 135, and 127 for n9, which
  // makes 262 and stops the count. In twice.lua, n8 loads 255 containers and places 256 layers;
  // with twice.lua itself the loads are just at their bound, and a.lua makes the 257th layer.
  const Case cases[] = {
      {"loop.lua",
       "The container [@/loop.lua] places too many layers: loop.lua:2: CreateFx is called more than 256 times; "
       "one open loads at most 256 layers"},
      {"flat257.lua",
       "The container [@/flat257.lua] places too many layers: flat257.lua:257: CreateFx is called more than 256 "
       "times; one open loads at most 256 layers"},
      {"n1.lua", "Opening it would load containers at least 262 times (each time one is named); one open loads at most 256."},
      {"twice.lua", "Opening it would load at least 257 layers; one open loads at most 256."},
  };
  ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path("open.lua"), false), TLayerList::kLoadedEffect);
  const int history = mEditor.GetHistory().GetCount();
  for (const Case& c : cases) {
    const std::string opened = Path(c.opened), problem = At(c.problem, mDir);
    const std::string line = "ERROR: Couldn't load particle " + opened + ": " + problem;
    const std::string box = "Couldn't load the file [" + opened + "].\n\n" + problem;
    TakeOutput();
    mBoxes.shown.clear();
    // The open command's road: the check, then the load.
    EXPECT_FALSE(mEditor.GetLayers().CheckLoadable(opened)) << c.opened;
    EXPECT_EQ(TakeOutput(), Lines{line}) << c.opened;
    EXPECT_EQ(mBoxes.shown, Lines{box}) << c.opened;
    // A load without a check before it refuses as well, with the same line. Code that calls
    // LoadLayer directly is bound by the same limit.
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(opened, false), TLayerList::kLoadFailed) << c.opened;
    EXPECT_EQ(TakeOutput(), Lines{line}) << c.opened;
    ASSERT_EQ(mEditor.GetLayers().GetCount(), 1) << c.opened;
    EXPECT_EQ(mEditor.GetLayers().Get(0).name, "open") << c.opened;
    EXPECT_EQ(mPreview.GetSystemCount(), 1) << c.opened;
    EXPECT_EQ(mEditor.GetHistory().GetCount(), history) << c.opened;
  }
}

TEST_F(ContainerTest, AContainerLoadingExactlyTheBoundOpens) {
  Spill(mDir / "a.lua", kTiny);
  // Eight containers in pairs load 255 times (2^8 - 1) and place 256 layers, so both counts stay
  // within their bounds.
  SpillNestedPairs(mDir, 1, 8);
  EXPECT_TRUE(mEditor.GetLayers().CheckLoadable(Path("n1.lua"))) << "2^8 layers through eight containers";
  Spill(mDir / "flat.lua", FlatContainer(int(kMaxOpenLayers)));
  ASSERT_TRUE(mEditor.GetLayers().CheckLoadable(Path("flat.lua"))) << AllOutput();
  EXPECT_EQ(mEditor.GetLayers().LoadLayer(Path("flat.lua"), false), TLayerList::kLoadedOther);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), int(kMaxOpenLayers));
  EXPECT_EQ(mEditor.GetLayers().GetContainerPath(), Path("flat.lua"));
}

// What the runs of the containers a command made printed: each container prints its name.
template <class Command>
std::string Printed(Command command) {
  // Lua's print writes to standard output, so the captured text shows which containers ran, how
  // often and in what order. An ASSERT that fails inside the command leaves just the command, and
  // the capture is still ended below.
  testing::internal::CaptureStdout();
  command();
  return testing::internal::GetCapturedStdout();
}

// The open road (File > Open, a recent file) and Add Layer run each container once: the
// check before the open layers are touched follows every container, then the load places
// what those runs placed, without running any container again.
TEST_F(ContainerTest, AnOpenRunsItsContainersOnce) {
  Spill(mDir / "a.lua", kTiny);
  Spill(mDir / "inner.lua", "print('inner')\n" + Line("a.lua"));
  Spill(mDir / "outer.lua", "print('outer')\n" + Line("inner.lua") + Line("a.lua"));
  TLayerList& layers = mEditor.GetLayers();
  const std::string outer = Path("outer.lua");
  EXPECT_EQ(Printed([&] {
              // The check holds the results of its runs for as long as it lives, and LoadLayer
              // uses them. It must therefore stay in scope until the load is done; a temporary
              // would be gone too early and the containers would run again.
              const TLayerList::TOpenCheck check(layers, outer);
              ASSERT_TRUE(check.IsLoadable());
              EXPECT_EQ(layers.LoadLayer(outer, false), TLayerList::kLoadedOther);
            }),
            "outer\ninner\n");
  EXPECT_EQ(layers.GetCount(), 2);
  const int rows = mEditor.GetHistory().GetCount();
  // No check is made by hand here: AddLayerFile runs the containers once by itself and loads from
  // those runs.
  EXPECT_EQ(Printed([&] { layers.AddLayerFile(outer); }), "outer\ninner\n") << "Add Layer";
  EXPECT_EQ(layers.GetCount(), 4);
  // Redone, each container's row checks the containers below it; the rows after it add
  // the layers.
  const int added = mEditor.GetHistory().GetCount() - rows;
  ASSERT_EQ(added, 4) << "outer, inner and its layer, outer's layer";
  for (int i = 0; i < added; ++i) mEditor.GetHistory().Undo();
  EXPECT_EQ(layers.GetCount(), 2);
  // Redoing the row of outer runs outer and the inner it names; redoing the row of inner then runs
  // inner once more, which gives three runs in place of two.
  EXPECT_EQ(Printed([&] {
              for (int i = 0; i < added; ++i) mEditor.GetHistory().Redo();
            }),
            "outer\ninner\ninner\n");
  EXPECT_EQ(layers.GetCount(), 4);

  // Bytes that changed after the check are checked again; a check whose command ended
  // without loading is gone.
  EXPECT_EQ(Printed([&] {
              const TLayerList::TOpenCheck check(layers, outer);
              // The check has already run outer and inner, which are the first two lines printed.
              // The file opened has other bytes by now, so the load does not use those runs and
              // makes two of its own.
              Spill(mDir / "outer.lua", "print('changed')\n" + Line("inner.lua"));
              layers.LoadLayer(outer, false);
            }),
            "outer\ninner\nchanged\ninner\n");
  EXPECT_EQ(Printed([&] {
              { const TLayerList::TOpenCheck check(layers, outer); }
              layers.LoadLayer(outer, false);
            }),
            "changed\ninner\nchanged\ninner\n");
  // The changed outer names just inner, with one layer, so the last two loads add one layer each
  // to the four.
  EXPECT_EQ(layers.GetCount(), 6);
}

// A container named on many lines, through many containers, runs once in an open: its
// lines are placed as often as it is named.
TEST_F(ContainerTest, AContainerNamedOnManyLinesRunsOnceInAnOpen) {
  Spill(mDir / "a.lua", kTiny);
  Spill(mDir / "inner.lua", "print('inner')\n" + Line("a.lua") + Line("a.lua", "x=7,y=8,layer=3"));
  // The product is 12 * 10 * 2 = 240 layers, and the loads are 1 + 12 + 120 = 133, so both stay
  // below 256 while inner is reached on 120 different ways.
  std::string mid = "print('mid')\n", outer = "print('outer')\n";
  for (int i = 0; i < 10; ++i) mid += Line("inner.lua");
  // Every other line uses another spelling of the same file. mid must still run once, so the runs
  // are kept per file and not per spelling.
  for (int i = 0; i < 12; ++i) outer += Line(i % 2 ? "mid.lua" : "./mid.lua");
  Spill(mDir / "mid.lua", mid);
  Spill(mDir / "outer.lua", outer);
  TLayerList& layers = mEditor.GetLayers();
  EXPECT_EQ(Printed([&] {
              const TLayerList::TOpenCheck check(layers, Path("outer.lua"));
              ASSERT_TRUE(check.IsLoadable());
              EXPECT_EQ(layers.LoadLayer(Path("outer.lua"), false), TLayerList::kLoadedOther);
            }),
            "outer\nmid\ninner\n");
  ASSERT_EQ(layers.GetCount(), 240);
  EXPECT_EQ(layers.GetContainerPath(), Path("outer.lua"));
  f32 x = 0, y = 0;
  // The last layer comes from the second line of inner, the one with a position and layer of its
  // own. That shows that the fields of both lines are kept when the one run is placed again and
  // again.
  ASSERT_TRUE(mPreview.GetSystemPosition(239, x, y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(layers.Get(239).containerLayer, 3);

  const TContainerCheck check = CheckContainer(Path("outer.lua"), outer, 2000, nullptr);
  EXPECT_EQ(check.Problem(true), "");
  // runs counts the containers that were really run, while layers counts what the open would
  // place: three scripts for 240 layers.
  EXPECT_EQ(check.runs, 3u);
  EXPECT_EQ(check.layers, 240u);
}

// Each time a container is named it loads again, though it runs once: an open loads
// containers at most kMaxOpenLayers times, the one opened included, however few layers
// they place; past it the file is refused before anything loads.
TEST_F(ContainerTest, AnOpenLoadsContainersAtMostTheBoundOfTimes) {
  // Containers that place nothing: nothing but the count stops them.
  Spill(mDir / "empty.lua", "print('empty')\nif false then CreateFx{spec = 'a.lua'} end\n");
  // A container named `self` that names `file` on `times` lines.
  const auto naming = [&](const std::string& self, const std::string& file, int times) {
    std::string text = "print('" + self + "')\n";
    for (int i = 0; i < times; ++i) text += Line(file + ".lua");
    Spill(mDir / (self + ".lua"), text);
  };
  naming("mid", "empty", 16);
  naming("within", "mid", 15);  // 1 + 15 + 15 * 16 = 256 loads
  naming("past", "mid", 16);    // 1 + 16 + 16 * 16 = 273
  // Fifteen deep of 256 lines each: 256^14 loads, were each named container loaded again.
  for (int k = 1; k <= 15; ++k)
    naming("deep" + std::to_string(k), k == 15 ? "empty" : "deep" + std::to_string(k + 1), 256);
  TLayerList& layers = mEditor.GetLayers();

  EXPECT_EQ(Printed([&] {
              const TLayerList::TOpenCheck check(layers, Path("within.lua"));
              ASSERT_TRUE(check.IsLoadable()) << AllOutput();
              EXPECT_EQ(layers.LoadLayer(Path("within.lua"), false), TLayerList::kLoadedOther);
            }),
            "within\nmid\nempty\n");
  EXPECT_EQ(layers.GetCount(), 0);

  // The count stops once past the bound: at a container named again, past it by what
  // that container loads.
  for (const auto& [opened, count] : {std::pair("past.lua", 273), std::pair("deep1.lua", 257)}) {
    TakeOutput();
    mBoxes.shown.clear();
    const int history = mEditor.GetHistory().GetCount();
    // past.lua counts 1 for itself and 17 for each mid (the mid and its 16 empty). After 15 of
    // them the count is 256, still allowed, and the 16th brings 273. In deep1.lua the 15 nested
    // containers come first, then empty adds one at a time, so the count stops at 257.
    const std::string problem = "Opening it would load containers at least " + std::to_string(count) +
                                " times (each time one is named); one open loads at most 256.";
    std::string printed = Printed([&] { EXPECT_FALSE(layers.CheckLoadable(Path(opened))) << opened; });
    // Sixteen is the number of different containers in the deeper case, 15 and empty. More lines
    // would mean that one of them had run twice.
    EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 16) << opened << ": each container runs once";
    EXPECT_EQ(mBoxes.shown, Lines{"Couldn't load the file [" + Path(opened) + "].\n\n" + problem}) << opened;
    printed = Printed([&] { EXPECT_EQ(layers.LoadLayer(Path(opened), false), TLayerList::kLoadFailed) << opened; });
    EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 16) << opened;
    EXPECT_EQ(TakeOutput(), (Lines{"ERROR: Couldn't load particle " + Path(opened) + ": " + problem,
                                   "ERROR: Couldn't load particle " + Path(opened) + ": " + problem}))
        << opened;
    EXPECT_EQ(mEditor.GetHistory().GetCount(), history) << opened << ": nothing recorded";
  }
}

// The load places what the check's runs placed: a container changed between the two
// loads as it was checked, and a file that became a container since fails its own line.
TEST_F(ContainerTest, AnOpenPlacesWhatItsCheckFoundEvenWhenAFileChangedSince) {
  Spill(mDir / "a.lua", kTiny);
  Spill(mDir / "b.lua", kTiny);
  SpillNestedPairs(mDir, 1, 8);
  TLayerList& layers = mEditor.GetLayers();
  const std::string opened = Path("n1.lua");
  {
    const TLayerList::TOpenCheck check(layers, opened);
    ASSERT_TRUE(check.IsLoadable()) << "2^8 layers";
    // n8 is named 2^7 = 128 times, so with three lines in place of two the open would give 384
    // layers. The load must keep to the 256 that the check counted, or a change at the wrong
    // moment would get round the bound.
    Spill(mDir / "n8.lua", Line("a.lua") + Line("a.lua") + Line("a.lua"));
    TakeOutput();
    EXPECT_EQ(layers.LoadLayer(opened, false), TLayerList::kLoadedOther);
  }
  EXPECT_EQ(layers.GetCount(), int(kMaxOpenLayers));
  EXPECT_EQ(AllOutput().find("ERROR"), std::string::npos);
  EXPECT_EQ(layers.GetContainerPath(), opened);
  layers.DeleteAll();

  Spill(mDir / "pair.lua", Line("a.lua") + Line("b.lua"));
  {
    const TLayerList::TOpenCheck check(layers, Path("pair.lua"));
    ASSERT_TRUE(check.IsLoadable());
    // b.lua was an effect when it was checked, so there is no run of it to place from. Loading it
    // as a container now would run a script that the check did not count, so its line fails and
    // asks for a new open.
    Spill(mDir / "b.lua", Line("a.lua"));
    TakeOutput();
    mBoxes.shown.clear();
    EXPECT_EQ(layers.LoadLayer(Path("pair.lua"), false), TLayerList::kLoadedOther);
  }
  EXPECT_EQ(layers.GetCount(), 1);
  const Lines output = TakeOutput();
  EXPECT_NE(std::find(output.begin(), output.end(),
                      "ERROR: Couldn't load particle " + Path("b.lua") +
                          ": The file became a container after the open checked its containers; open it again."),
            output.end());
  EXPECT_EQ(mBoxes.shown, Lines{}) << "a line's failure is the output pane's";
  EXPECT_EQ(layers.GetContainerPath(), "") << "not loaded whole: no save target";
}

// Every container of one check runs within one limit: once a container's own run is
// stopped by it, no other container runs (each would have spent a limit of its own).
TEST_F(ContainerTest, TheContainerCheckRunsWithinOneLimit) {
  Spill(mDir / "a.lua", kTiny);
  std::string top;
  for (int k = 1; k <= 5; ++k) {
    const std::string name = "spin" + std::to_string(k) + ".lua";
    Spill(mDir / name, Line("a.lua") + "while true do end\n");
    top += Line(name);
  }
  Spill(mDir / "top.lua", top);
  // The limit of 200 is for the whole check: spin1 uses it up, and spin2 to spin5 are not started.
  const TContainerCheck check = CheckContainer(Path("top.lua"), top, 200, nullptr);
  EXPECT_EQ(check.nesting, "");
  EXPECT_EQ(check.tooMany, "");
  EXPECT_EQ(check.failure.rfind("The container [" + Path("spin1.lua") + "] does not run: ", 0), 0u) << check.failure;
  EXPECT_NE(check.failure.find("spin1.lua:2: script ran too long"), std::string::npos) << check.failure;
  // The containers that were not run are not passed over in silence: failure says why the check
  // stopped, and uncounted names the first one it could not look at.
  EXPECT_EQ(check.uncounted, "The time for checking ran out before the container [" + Path("spin2.lua") + "] was run.");

  // The open road refuses it with the stopped container's message.
  TakeOutput();
  EXPECT_FALSE(mEditor.GetLayers().CheckLoadable(Path("top.lua")));
  EXPECT_NE(AllOutput().find("spin1.lua:2: script ran too long"), std::string::npos);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 0);
}

// An effect may place effects with CreateFx while it first loads: at most kMaxOpenLayers
// of them play at once, however many effects place them. F5 runs the layers' texts in
// fresh states without CreateFx, so it places none.
TEST_F(ContainerTest, EffectsPlaceAtMostTheBoundOfEffectsAndARerunPlacesNone) {
  Spill(mDir / "a.lua", kTiny);
  // Not containers by their text: they load as effects that place others.
  Spill(mDir / "placing.lua", "local place = _G['Create' .. 'Fx']\nfor i = 1, 100000 do place{spec = 'a.lua'} end\n");
  Spill(mDir / "more.lua", "local place = _G['Create' .. 'Fx']\nplace{spec = 'a.lua'}\n");
  ASSERT_EQ(TFxSprite::GetPlacedCount(), 0u);
  // Without a limit, so the bound and not the time stops the loop.
  TFxSpriteRef holder = TFxSprite::Create(0, "", nullptr);
  EXPECT_FALSE(holder->GetSystem().GetScript()->DoLuaString("for i = 1, 100000 do CreateFx{} end"));
  EXPECT_EQ(holder->GetChildren().size(), kMaxOpenLayers);
  EXPECT_EQ(TFxSprite::GetPlacedCount(), kMaxOpenLayers);

  ASSERT_EQ(mEditor.GetLayers().LoadLayer(Path("placing.lua"), false), TLayerList::kLoadedEffect);
  // The whole allowance is taken by holder, so this effect places nothing. It still loads as a
  // layer, since failing to place others does not make it a failed load.
  EXPECT_EQ(mPreview.GetSystem(0)->GetChildren().size(), 0u);
  ASSERT_EQ(mPreview.LoadParticle(Path("more.lua")), 0);
  EXPECT_NE(mPreview.GetErrorText().find(
                "more.lua:2: CreateFx: 256 effects placed by effects play already, the most the preview plays at once"),
            std::string::npos)
      << mPreview.GetErrorText();
  EXPECT_EQ(mPreview.GetSystem(1)->GetChildren().size(), 0u);
  EXPECT_EQ(TFxSprite::GetPlacedCount(), kMaxOpenLayers);

  mEditor.GetLayers().Get(0).text = "for i = 1, 100000 do\n  CreateFx{spec = 'a.lua'}\nend\n";
  mEditor.GetLayers().RerunAll();
  EXPECT_NE(mPreview.GetErrorText().find("placing.lua:2: attempt to call global `CreateFx' (a nil value)"),
            std::string::npos)
      << mPreview.GetErrorText();
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1);
  EXPECT_EQ(TFxSprite::GetPlacedCount(), kMaxOpenLayers);

  // Dropping the last reference to the holder also ends its 256 children, and the count goes back
  // to zero with them. If it did not, no effect could place others for the rest of the session.
  holder.reset();
  EXPECT_EQ(TFxSprite::GetPlacedCount(), 0u) << "gone with the effect that placed them";
  ASSERT_EQ(mPreview.LoadParticle(Path("more.lua")), 0);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  EXPECT_EQ(TFxSprite::GetPlacedCount(), 1u);
  // more.lua was loaded straight into the preview and is not a layer, so deleting the layers does
  // not reach it. The loop after this removes what is left, and the effect it placed goes with it.
  mEditor.GetLayers().DeleteAll();
  while (mPreview.GetSystemCount() > 0) mPreview.RemoveSystem(0);
  EXPECT_EQ(TFxSprite::GetPlacedCount(), 0u);
}

}  // namespace

namespace {

// The editor holds at most the layers one open loads: an open appended to the layers
// there, Add Layer and a new layer past the bound are refused with the bound's message,
// and nothing changes; so a saved container always opens again.
TEST_F(ContainerTest, TheEditorNeverHoldsMoreLayersThanOneOpenLoads) {
  Spill(mDir / "a.lua", kTiny);
  Spill(mDir / "b.lua", kTiny);
  Spill(mDir / "flat200.lua", FlatContainer(200));
  Spill(mDir / "flat100.lua", FlatContainer(100));
  Spill(mDir / "flat56.lua", FlatContainer(56));
  TLayerList& layers = mEditor.GetLayers();
  // Opens a file as the open command does: the check stays alive until the load has finished, so
  // the load can use its runs.
  const auto open = [&](const std::string& name) {
    const TLayerList::TOpenCheck check(layers, Path(name));
    return check.IsLoadable() ? layers.LoadLayer(Path(name), false) : TLayerList::kLoadFailed;
  };
  ASSERT_EQ(open("flat200.lua"), TLayerList::kLoadedOther);
  ASSERT_EQ(layers.GetCount(), 200);
  const int history = mEditor.GetHistory().GetCount();
  TakeOutput();
  mBoxes.shown.clear();
  EXPECT_EQ(open("flat100.lua"), TLayerList::kLoadFailed) << "appended";
  // 200 open layers and the 100 of the file make 300. The file alone would be within the bound; it
  // is the sum that is refused, before one of its layers loads.
  const std::string problem =
      "Opening it beside the 200 open layers would make at least 300 layers; one open loads at most 256, and the "
      "editor holds no more.";
  EXPECT_EQ(TakeOutput(), Lines{"ERROR: Couldn't load particle " + Path("flat100.lua") + ": " + problem});
  EXPECT_EQ(mBoxes.shown, Lines{"Couldn't load the file [" + Path("flat100.lua") + "].\n\n" + problem});
  EXPECT_EQ(layers.GetCount(), 200);
  EXPECT_EQ(mPreview.GetSystemCount(), 200);
  EXPECT_EQ(mEditor.GetHistory().GetCount(), history);

  // 200 + 56 is exactly 256, so the bound itself can still be reached.
  layers.AddLayerFile(Path("flat56.lua"));
  ASSERT_EQ(layers.GetCount(), 256) << "up to the bound";
  const int full = mEditor.GetHistory().GetCount();
  mBoxes.shown.clear();
  // Three ways to add one layer to a full editor: Add Layer, a new layer and a load. Each is
  // refused with a box of its own, which gives the three boxes counted below.
  layers.AddLayerFile(Path("b.lua"));
  layers.NewLayer("fresh");
  EXPECT_EQ(layers.LoadLayer(Path("b.lua"), false), TLayerList::kLoadFailed);
  EXPECT_EQ(layers.GetCount(), 256);
  EXPECT_EQ(mEditor.GetHistory().GetCount(), full) << "nothing recorded";
  ASSERT_EQ(mBoxes.shown.size(), 3u);
  EXPECT_EQ(mBoxes.shown[0], "Couldn't load the file [" + Path("b.lua") +
                                 "].\n\nOpening it beside the 256 open layers would make at least 257 layers; one "
                                 "open loads at most 256, and the editor holds no more.");

  ASSERT_TRUE(SaveContainer(mEditor, Path("all.lua")));
  layers.DeleteAll();
  EXPECT_EQ(open("all.lua"), TLayerList::kLoadedOther);
  EXPECT_EQ(layers.GetCount(), 256);
}

// A line whose spec is longer than any file name fails alone, as one naming a missing
// file does: the other lines load, and the container is no save target.
TEST_F(ContainerTest, ALineWhoseSpecNamesNoFileFailsOnlyItself) {
  Spill(mDir / "a.lua", kTiny);
  Spill(mDir / "b.lua", kTiny);
  // The second line builds a name of 5004 bytes, past the 4096 allowed, and the last one names a
  // file that does not exist. The good line between them shows that loading goes on after a
  // failure.
  Spill(mDir / "box.lua",
        Line("a.lua") + "CreateFx{spec = string.rep('x', 5000) .. '.lua'}\n" + Line("b.lua") + Line("gone.lua"));
  TLayerList& layers = mEditor.GetLayers();
  TakeOutput();
  {
    const TLayerList::TOpenCheck check(layers, Path("box.lua"));
    // Lines that name no usable file do not make the check fail. They are reported one by one when
    // the container loads, and the check covers what concerns the container as a whole.
    ASSERT_TRUE(check.IsLoadable()) << AllOutput();
    EXPECT_EQ(layers.LoadLayer(Path("box.lua"), false), TLayerList::kLoadedOther);
  }
  ASSERT_EQ(layers.GetCount(), 2);
  EXPECT_EQ(layers.Get(0).name, "a");
  EXPECT_EQ(layers.Get(1).name, "b");
  const std::string output = AllOutput();
  EXPECT_NE(output.find("ERROR: Couldn't load a particle of container file [" + Path("box.lua") +
                        "]: box.lua:2: CreateFx: a spec of 5004 bytes names no file (file names are at most 4096 "
                        "bytes)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("ERROR: Couldn't find particle " + Path("gone.lua")), std::string::npos) << output;
  EXPECT_EQ(mBoxes.shown, Lines{});
  // Two of the four lines are missing from the open layers. Saving over box.lua would drop them
  // from the file, so it does not become the save path.
  EXPECT_EQ(layers.GetContainerPath(), "");
}

// An effect file past kMaxScriptFileBytes is refused by its size, before it is read,
// whether opened or named by a container, by any name: the container's other lines
// load, and each such line is one output line, no message box.
TEST_F(ContainerTest, AFileOverTheSizeBoundIsRefusedByItsSizeBeforeItIsRead) {
  Spill(mDir / "a.lua", kTiny);
  Spill(mDir / "big.lua", kTiny);
  // One byte over: 16 MB are 16,777,216 bytes, and the message below gives the size as 16777217.
  fs::resize_file(mDir / "big.lua", kMaxScriptFileBytes + 1);  // sparse: nothing written
  Spill(mDir / "edge.lua", kTiny);
  fs::resize_file(mDir / "edge.lua", kMaxScriptFileBytes);
  // The link itself is tiny, so the size has to be taken from the file it points to.
  fs::create_symlink(mDir / "big.lua", mDir / "link.lua");
  const std::string tooLong = "The file holds 16777217 bytes; an effect or container file holds at most 16 MB.";
  TLayerList& layers = mEditor.GetLayers();
  TakeOutput();
  EXPECT_FALSE(layers.CheckLoadable(Path("big.lua")));
  EXPECT_EQ(mBoxes.shown, Lines{"Couldn't load the file [" + Path("big.lua") + "].\n\n" + tooLong});
  EXPECT_EQ(layers.LoadLayer(Path("big.lua"), false), TLayerList::kLoadFailed);
  EXPECT_EQ(TakeOutput(), (Lines{"ERROR: Couldn't load particle " + Path("big.lua") + ": " + tooLong,
                                 "ERROR: Couldn't load particle " + Path("big.lua") + ": " + tooLong}));
  // At the bound it is read: its zero bytes are no script text.
  EXPECT_NE(EffectFileProblem(Path("edge.lua")).find("binary data"), std::string::npos);

  Spill(mDir / "box.lua", Line("big.lua") + Line("a.lua") + Line("link.lua") + Line("././././big.lua"));
  mBoxes.shown.clear();
  {
    const TLayerList::TOpenCheck check(layers, Path("box.lua"));
    ASSERT_TRUE(check.IsLoadable()) << AllOutput();
    EXPECT_EQ(layers.LoadLayer(Path("box.lua"), false), TLayerList::kLoadedOther);
  }
  ASSERT_EQ(layers.GetCount(), 1);
  EXPECT_EQ(layers.Get(0).name, "a");
  const Lines output = TakeOutput();
  // The same big file is reported once for each name the container uses, spelled as the line has
  // it, so that the user can find the line.
  for (const char* name : {"big.lua", "link.lua", "././././big.lua"})
    EXPECT_EQ(std::count(output.begin(), output.end(), "ERROR: Couldn't load particle " + Path(name) + ": " + tooLong),
              1)
        << name;
  EXPECT_EQ(mBoxes.shown, Lines{});
  EXPECT_EQ(layers.GetContainerPath(), "");
}

// All layers' texts together stay under kMaxLayerTextBytes: a container whose files
// would pass it loads layers until the next would, and says so once, for the container;
// a file opened beside them is refused with the reason; a small one still opens.
TEST_F(ContainerTest, TheLayersTextsTogetherStayUnderTheirBound) {
  // A fifth of the bound, rounded down, plus one: five such texts are just over 64 MB and four are
  // well below. Each text has about 13.4 MB and so stays under the 16 MB allowed for one file,
  // which leaves the common bound as the one that acts.
  const size_t each = kMaxLayerTextBytes / 5 + 1;  // four fit, the fifth does not
  // The fixed parts take 9 bytes: 8 up to and including the two dashes, and the line break at the
  // end. With each - 9 letters the text has exactly the planned size, nearly all of it a comment
  // that costs nothing to run.
  const std::string big = "x = 1\n--" + std::string(each - 9, 'a') + "\n";
  std::string box;
  for (int i = 1; i <= 6; ++i) {
    Spill(mDir / ("f" + std::to_string(i) + ".lua"), big);
    box += Line("f" + std::to_string(i) + ".lua");
  }
  Spill(mDir / "box.lua", box);
  Spill(mDir / "small.lua", kTiny);
  TLayerList& layers = mEditor.GetLayers();
  TakeOutput();
  {
    const TLayerList::TOpenCheck check(layers, Path("box.lua"));
    // The check passes: it does not refuse a container for the total size of its layers' texts,
    // which comes up during the load.
    ASSERT_TRUE(check.IsLoadable()) << AllOutput();
    EXPECT_EQ(layers.LoadLayer(Path("box.lua"), false), TLayerList::kLoadedOther);
  }
  ASSERT_EQ(layers.GetCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(layers.Get(i).text.size(), big.size()) << i;
  // Built from the bytes already held and the size of the next text. The same reason serves for
  // the container's fifth file and for more.lua below, because both meet four open layers of this
  // size.
  const std::string full = LayerTextsFullProblem(4 * big.size(), big.size());
  EXPECT_NE(full.find("would pass the 64 MB the editor keeps for scripts' texts"), std::string::npos) << full;
  // One box for the container and not a line for each file left out. Unlike a missing file, a full
  // editor would stop each of the big files that follow, so the load ends there and says how many
  // layers it placed.
  EXPECT_EQ(mBoxes.shown, Lines{"Couldn't load the file [" + Path("box.lua") + "].\n\n" + full +
                                " 4 of its layers were loaded; the rest were not."});
  EXPECT_EQ(layers.GetContainerPath(), "") << "a container that did not load whole is not saved over";

  mBoxes.shown.clear();
  Spill(mDir / "more.lua", big);
  EXPECT_EQ(layers.LoadLayer(Path("more.lua"), false), TLayerList::kLoadFailed);
  EXPECT_EQ(mBoxes.shown, Lines{"Couldn't load the file [" + Path("more.lua") + "].\n\n" + full});
  EXPECT_EQ(layers.GetCount(), 4);
  // Four texts leave about 13.4 MB free, so a small file still fits. The bound is on the sum, and
  // a refusal does not close the editor to further layers.
  EXPECT_EQ(layers.LoadLayer(Path("small.lua"), false), TLayerList::kLoadedEffect);
  EXPECT_EQ(layers.GetCount(), 5);
}

}  // namespace
