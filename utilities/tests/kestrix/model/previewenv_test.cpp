// The layer scripts' environment: the GUI_* functions in both forms, error reporting
// into the preview's error text, and the preview running the built-in test effect.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "builtineffect.h"
#include "core/base/log.h"
#include "core/particles/luaparticlesystem.h"
#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/script/script.h"
#include "editor.h"
#include "lua/lib/lauxlib.h"
#include "preview.h"

namespace {

// Records what the editing form builds.
class TRecordingControls : public TPropertyControls {
 public:
  float AddSlider(float value, const char* label, float min, float max) override {
    mLog += "slider " + std::string(label) + " " + std::to_string(int(value * 100)) + " " + std::to_string(int(min)) + ".." +
            std::to_string(int(max)) + "\n";
    return 0.25f;  // the control's own value
  }
  void AddTexturePick(const char* value, const char* label) override { mLog += "texture " + std::string(label) + " " + value + "\n"; }
  void AddColorPick(int r, int g, int b, int a, const char* label) override {
    mLog += "color " + std::string(label) + " " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
            std::to_string(a) + "\n";
  }
  void AddDoc(const char* text, const char* label) override { mLog += "doc " + std::string(label) + " " + text + "\n"; }
  void BeginChoice(const char* label) override { mLog += "choice " + std::string(label) + "\n"; }
  void AddChoiceItem(const char* description, const char* value, bool selected) override {
    mLog += std::string("  ") + description + "=" + value + (selected ? " *" : "") + "\n";
  }
  void AddGraph(const char* points, const char* a, const char* b, const char* label) override {
    mLog += "graph " + std::string(label) + " [" + points + "] [" + a + "] [" + b + "]\n";
  }
  std::string mLog;
};

class PreviewEnvTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPropertyControls(&mControls); }
  void TearDown() override { SetPropertyControls(nullptr); }

  // Runs text in a fresh system with the environment; returns the global "r" as text.
  std::string Run(const std::string& text, bool editing) {
    mSystem = std::make_unique<TLuaParticleSystem>();
    RegisterGuiFunctions(&mPreview, *mSystem, editing);
    mPreview.SetErrorText("No Error", {});
    mSystem->GetScript()->DoLuaString(text.c_str());
    return mSystem->GetScript()->GetString("r").CStr();
  }
  double Number(const char* name) { return mSystem->GetScript()->GetNumber(name); }

  TRecordingControls mControls;
  TAnimWindow mPreview{800, 600};
  std::unique_ptr<TLuaParticleSystem> mSystem;
};

TEST_F(PreviewEnvTest, ThePlainFormReturnsTheScriptsDefaultsAndBuildsNothing) {
  Run("s = GUI_Slider(0.5, 'Speed', 0, 1)\n"
      "t = GUI_PickTexture('spark', 'Texture')\n"
      "c = GUI_ColorPick(255, 128, 0, 255, 'Tint')\n"
      "cr, cg, cb, ca = c[1], c[2], c[3], c[4]\n"
      "sel = GUI_Select(2, 'Mode', {{description = 'A', value = 1}, {description = 'B', value = 2}})\n"
      "g = GUI_Graph(7, 0, 1, {{time = 0, 1}}, 'Curve')\n"
      "n = 0; function count(...) n = arg.n end; count(GUI_Doc('text', 'Help'))\n",
      false);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  EXPECT_DOUBLE_EQ(Number("s"), 0.5);
  EXPECT_EQ(std::string(mSystem->GetScript()->GetString("t").CStr()), "spark");
  EXPECT_NEAR(Number("cr"), 1.00, 1e-6);
  EXPECT_NEAR(Number("cg"), 0.50, 1e-6) << "128/255 rounded to two decimals";
  EXPECT_NEAR(Number("cb"), 0.00, 1e-6);
  EXPECT_NEAR(Number("ca"), 1.00, 1e-6);
  EXPECT_EQ(Number("sel"), 2);
  EXPECT_EQ(Number("g"), 7);
  EXPECT_EQ(Number("n"), 0) << "GUI_Doc returns nothing";
  EXPECT_EQ(mControls.mLog, "");
}

TEST_F(PreviewEnvTest, TheEditingFormBuildsTheControlsAndReturnsTheSlidersValue) {
  Run("s = GUI_Slider(0.5, 'Speed', 0, 1)\n"
      "t = GUI_PickTexture('spark', 'Texture')\n"
      "c = GUI_ColorPick(255, 128, 0, 255.9, 'Tint')\n"
      "sel = GUI_Select(2, 'Mode', {{description = 'A', value = 1}, {description = 'B', value = 2}, 'skipped'})\n"
      "GUI_Doc('some text', 'Help')\n"
      "g = GUI_Graph(7, 0, 1, {{time = 0, 1}, {time = 0.5, 2}, {time = 1}}, 'One')\n"
      "GUI_Graph(8, {1, 2}, {3, 4}, {{time = 0, 1, 2}}, 'Two')\n",
      true);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  EXPECT_FLOAT_EQ(float(Number("s")), 0.25f);
  EXPECT_EQ(Number("sel"), 2);
  EXPECT_EQ(mControls.mLog,
            "slider Speed 50 0..1\n"
            "texture Texture spark\n"
            "color Tint 255,128,0,255\n"
            "choice Mode\n"
            "  A=1\n"
            "  B=2 *\n"
            "doc Help some text\n"
            "graph One [3,0.00,1.00,0.50,2.00,1.00,,] [0.00] [1.00]\n"
            "graph Two [1,0.00,1.00,2.00,] [1.00,2.00] [3.00,4.00]\n");
}

TEST_F(PreviewEnvTest, TooFewArgumentsStopTheScriptWithAnErrorInTheErrorText) {
  for (const char* call : {"GUI_Slider(1, 'a', 0)", "GUI_PickTexture('x')", "GUI_ColorPick(1, 2, 3, 4)", "GUI_Doc('x')",
                           "GUI_Select(1, 'x')", "GUI_Graph(1, 2, 3, {})"}) {
    for (bool editing : {false, true}) {
      Run(std::string("r = 'before'\n") + call + "\nr = 'after'\n", editing);
      EXPECT_NE(mPreview.GetErrorText().find("error: not enough arguments"), std::string::npos) << call << " " << editing;
      EXPECT_EQ(std::string(mSystem->GetScript()->GetString("r").CStr()), "before") << call;
    }
  }
}

// A long error text is cut where the preview keeps it (and the Output pane shows it),
// between characters, saying how much was left out; a short one is kept whole.
TEST_F(PreviewEnvTest, ALongErrorTextIsCutSayingHowMuchWasLeftOut) {
  struct Case {
    const char* script;
    std::string shown;
  };
  std::string accents;
  for (int i = 0; i < 4095; ++i) accents += "\xC3\xA9";
  const Case cases[] = {
      {"_ALERT(string.rep('x', 100000))", std::string(kShownErrorBytes, 'x') + "... (91808 bytes more)"},
      // A run error reaches the preview through _ALERT; byte 8192 is inside a character.
      {"error('a' .. string.rep('\xC3\xA9', 50000), 0)", "a" + accents + "... (91810 bytes more)"},
      {"_ALERT(string.rep('y', 8192))", std::string(kShownErrorBytes, 'y')},
  };
  for (const Case& c : cases) {
    Run(c.script, false);
    EXPECT_TRUE(mPreview.GetErrorText() == c.shown) << c.script << "\n" << mPreview.GetErrorText().substr(0, 40) << "..."
                                                 << mPreview.GetErrorText().size();
  }
}

// A count hook that fails the run once the state has run (or been charged) so many
// instructions: a limit measured in work, the same in every build.
void LimitInstructions(lua_State* L, int count) {
  lua_sethook(L, [](lua_State* L, lua_Debug*) { luaL_error(L, "instruction limit"); }, LUA_MASKCOUNT, count);
}

// One call, no loop in the script: a graph of 1,000 curves over 4,000 points that give no
// values is four million steps of the binding, which only its own charge can stop.
TEST_F(PreviewEnvTest, ALongGraphCallIsStoppedByTheInstructionLimit) {
  Run("A, B, P = {}, {}, {}\n"
      "for i = 1, 1000 do A[i] = 1 B[i] = 2 end\n"
      "for i = 1, 4000 do P[i] = {} end\n",
      true);
  ASSERT_EQ(mPreview.GetErrorText(), "No Error");
  LimitInstructions(mSystem->GetState(), 500000);
  mSystem->GetScript()->DoLuaString("GUI_Graph(0, A, B, P, 'g')\nr = 'after'");
  lua_sethook(mSystem->GetState(), nullptr, 0, 0);
  EXPECT_NE(mPreview.GetErrorText().find("instruction limit"), std::string::npos) << mPreview.GetErrorText();
  EXPECT_EQ(mControls.mLog, "");
}

// What the Properties page keeps of a run's controls counts against the run's memory
// ceiling: a script that makes controls in a loop stops at its line.
TEST_F(PreviewEnvTest, ControlsMadeInALoopStopAtTheCeiling) {
  Run("n = 0 s = string.rep('x', 65536)", true);
  lua_State* L = mSystem->GetState();
  lua_setmemlimit(L, size_t(lua_getgccount(L)) * 1024 + (size_t(4) << 20));
  mSystem->GetScript()->DoLuaString("for i = 1, 1000 do\nGUI_Doc(s, 'Help') n = i end", 0, "=effect");
  EXPECT_EQ(mPreview.GetErrorText(), "Lua Error: effect:2: not enough memory\n\twhen running");
  EXPECT_GT(Number("n"), 10);
  EXPECT_LT(Number("n"), 64);
}

TEST_F(PreviewEnvTest, DoneDoesNothingInTheEditor) {
  Run("Done()\nr = 'ran'\n", false);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  EXPECT_FALSE(mSystem->IsDone());
}

TEST(Preview, TheBuiltInEffectLoadsAsTheFirstSelectedLayerWithoutErrors) {
  const std::string& script = TestEffectScript();
  RegisterMemoryFile(kTestEffectName, script.data(), u32(script.size()));
  TAnimWindow preview(800, 600);
  TTextPage page;
  TEditor editor(&preview, &page);
  TLayerList& layers = editor.GetLayers();
  ASSERT_EQ(layers.LoadLayer(kTestEffectName, false), TLayerList::kLoadedEffect);
  EXPECT_EQ(layers.GetCount(), 1);
  EXPECT_EQ(layers.GetSelected(), 0);
  EXPECT_EQ(layers.Get(0).name, "TestParticle");
  EXPECT_EQ(layers.Get(0).text, script);
  EXPECT_EQ(preview.GetErrorText(), "No Error");
  TFxSprite* sprite = preview.GetSystem(0);
  ASSERT_NE(sprite, nullptr);
  for (int i = 0; i < 20; ++i) sprite->GetSystem().Update(12);
  EXPECT_GT(sprite->GetSystem().GetParticleCount(), 5u) << "47.4 particles a second over 240 ms";
  EXPECT_LE(sprite->GetSystem().GetParticleCount(), 48u) << "at most mMaxParticles";

  layers.Get(0).text = "this is not lua";
  layers.RerunSelected(false);
  EXPECT_NE(preview.GetErrorText(), "No Error") << "a script error reaches the error text";
}

TEST(Preview, AMissingEffectFileIsReportedAndAddsNoLayer) {
  std::vector<std::string> lines;
  static std::vector<std::string>* sink = nullptr;
  sink = &lines;
  SetOutputWriter([](const std::string& text) { sink->push_back(text); });
  TAnimWindow preview(800, 600);
  TTextPage page;
  TEditor editor(&preview, &page);
  TLayerList& layers = editor.GetLayers();
  EXPECT_EQ(layers.LoadLayer("Effects/Missing.lua", false), TLayerList::kLoadFailed);
  SetOutputWriter(nullptr);
  EXPECT_EQ(layers.GetCount(), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ERROR: Couldn't find particle Effects/Missing.lua") << "the name keeps its spelling";
}

TEST(BuiltInEffect, TheTextureIsGreyDotsOnATransparentGround) {
  const auto pixels = TestTexturePixels();
  ASSERT_EQ(pixels.size(), size_t(kTestTextureSize * kTestTextureSize * 4));
  int opaque = 0, clear = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i + 3] == 0) {
      ++clear;
    } else {
      ++opaque;
      EXPECT_EQ(pixels[i], 135);
      EXPECT_EQ(pixels[i + 1], 135);
      EXPECT_EQ(pixels[i + 2], 135);
    }
  }
  EXPECT_GT(opaque, 50);
  EXPECT_GT(clear, 300);
}

}  // namespace

namespace {

// The engine reports failures to the preview through the failure handler that a layer's
// environment installs; once that preview is gone, reports go back to the log.
TEST(PreviewEnvironment, AGoneErrorSinkNoLongerReceivesFailureReports) {
  struct TSink : TErrorSink {
    void SetErrorText(const std::string& text, const TReportPlace&) override { this->text = text; }
    void SayNote(const std::string&) override {}
    std::string text;
  };
  auto sink = std::make_unique<TSink>();
  {
    TLuaParticleSystem system;
    RegisterGuiFunctions(sink.get(), system, false);
  }
  GetFailureHandler()->DebugPrint("while it is here");
  EXPECT_EQ(sink->text, "while it is here");
  sink.reset();
  GetFailureHandler()->DebugPrint("after it is gone");  // would write into the freed sink
}

}  // namespace
