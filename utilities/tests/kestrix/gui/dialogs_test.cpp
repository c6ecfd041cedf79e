// The editor's dialogs driven as a user does, under a virtual display: the new-effect
// wizard writes a multi-system effect with its container and loads it (and asks before it
// replaces any file), and every shipped template loads and plays without an error line in
// the Output pane.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

#include "guiharness.h"
#include "inprocess.h"
#include "pagecleaner.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

// The templates beside the editor, in the order the editor lists them.
std::vector<std::string> ShippedTemplates() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRIX_EXE).parent_path() / "templates"))
    if (entry.path().extension() == ".template") names.push_back(entry.path().stem().string());
  return names;
}

// Lines of the Output pane (mirrored on standard output) that report a script error:
// the text after each separator that is not "No Error", and missing files.
std::vector<std::string> ErrorLines(const std::string& output) {
  std::vector<std::string> errors;
  std::istringstream in(output);
  std::string line, previous;
  while (std::getline(in, line)) {
    if ((previous == "-------------------" && line != "No Error") || line.find("ERROR") != std::string::npos ||
        line.find("Error:") != std::string::npos)
      errors.push_back(line);
    previous = line;
  }
  return errors;
}

class DialogsTest : public EditorProcessTest {
 protected:
  void SetUp() override {
    EditorProcessTest::SetUp();
    fs::create_directories(mDir / "game" / "assets" / "fx");
    fs::create_directories(mDir / "out");
    std::ofstream(mDir / "config" / "kestrix.conf")
        << "AssetPath=" << (mDir / "game" / "assets").string() << "/\nOpenPath=" << (mDir / "out").string() << "\n";
  }

  // Runs the wizard to its end for the index-th template and saves the effect as path;
  // with addToCurrent its systems are appended to the open layers.
  void CreateEffect(const std::string& window, int templateIndex, const std::string& name, const fs::path& path,
                    bool addToCurrent = false) {
    EXPECT_EQ(path.parent_path(), mDir / "out");
    RunNewEffectWizard(window, templateIndex, name, path.filename().string(), addToCurrent);
    // Loaded (the command has run to its end), and played for a while: frames follow one
    // another, and a tick reports its errors before its frame is painted. A loaded machine
    // brings the five frames slowly; the limit is only for an effect that does not play.
    ASSERT_TRUE(WaitUntilIdle(window));
    TShot last = TakeShot(mDir / "playing.ppm");
    int frames = 0;
    WaitForShot(
        mDir / "playing.ppm",
        [&](const TShot& now) {
          frames += now.pixels != last.pixels;
          last = now;
          return frames >= 5;
        },
        60s);
    EXPECT_GE(frames, 5) << name << " plays";
  }
};

TEST_F(DialogsTest, TheWizardWritesAMultiSystemEffectWithItsContainerAndLoadsIt) {
  const std::vector<std::string> templates = ShippedTemplates();
  const auto campfire = std::find(templates.begin(), templates.end(), "campfire");
  ASSERT_NE(campfire, templates.end());
  wxInitializer wx;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartEditor(&editor, &window));
  ASSERT_TRUE(WaitUntilDrawn(window));

  CreateEffect(window, int(campfire - templates.begin()), "fire", mDir / "out" / "fire.lua");
  EXPECT_EQ(ReadFile(mDir / "out" / "fire.lua"),
            "CreateFx{spec=\"fire_p1.lua\",x=0,y=60,layer=0};\nCreateFx{spec=\"fire_p2.lua\",x=0,y=0,layer=1};\n");
  EXPECT_NE(ReadFile(mDir / "out" / "fire_p1.lua").find("Flames"), std::string::npos);
  EXPECT_NE(ReadFile(mDir / "out" / "fire_p2.lua").find("Smoke"), std::string::npos);
  EXPECT_EQ(ReadFile(mDir / "out" / "softdot.png"),
            ReadFile(fs::path(KESTRIX_EXE).parent_path() / "templates" / "softdot.png"));
  const std::string output = ReadFile(mDir / "editor.out");
  EXPECT_NE(output.find("fire_p2 particle system selected"), std::string::npos) << output;
  EXPECT_EQ(ErrorLines(output), std::vector<std::string>{}) << output;
  SavePng(TakeShot(mDir / "end.ppm"), mDir / "end.png");

  // Made again under that name over a script of the user's: the chooser asks nothing, the
  // editor asks once, naming every file it would replace. No writes nothing and brings the
  // chooser back for another name; Cancel ends the command.
  Spill(mDir / "out" / "fire_p2.lua", "-- mine\n");
  const std::string container = ReadFile(mDir / "out" / "fire.lua"), flames = ReadFile(mDir / "out" / "fire_p1.lua");
  const auto askedAgain = [&](const std::string& key) {
    RunNewEffectWizard(window, int(campfire - templates.begin()), "fire", "fire.lua");
    return Answer("New System", key);
  };
  ASSERT_TRUE(askedAgain("alt+n")) << ReadFile(mDir / "editor.out");
  // The scripts are the open layers.
  for (const std::string line : {"fire.lua] already exists", "fire_p1.lua] is open as layer fire_p1 (row 1)",
                                 "fire_p2.lua] is open as layer fire_p2 (row 2)"})
    EXPECT_TRUE(WaitForOutput("editor", "Not replaced: the file [" + (mDir / "out").string() + "/" + line))
        << ReadFile(mDir / "editor.out");
  ASSERT_TRUE(SaveInChooser("Save new particle to...", "fire2.lua")) << "the chooser comes back for another name";
  Answer("Attention!", "Right Return");  // softdot.png is there: kept
  EXPECT_TRUE(WaitForOutput("editor", "fire2_p1 particle system selected")) << ReadFile(mDir / "editor.out");
  EXPECT_EQ(ReadFile(mDir / "out" / "fire2.lua"),
            "CreateFx{spec=\"fire2_p1.lua\",x=0,y=60,layer=0};\nCreateFx{spec=\"fire2_p2.lua\",x=0,y=0,layer=1};\n");
  ASSERT_TRUE(askedAgain("Escape")) << ReadFile(mDir / "editor.out");
  for (const char* name : {"fire.lua", "fire_p1.lua", "fire_p2.lua"})
    EXPECT_TRUE(WaitForOutput("editor", "New particle aborted: the file [" + (mDir / "out" / name).string() +
                                            "] already exists"))
        << ReadFile(mDir / "editor.out");
  EXPECT_TRUE(WaitForOutput("editor", "New particle aborted: the open layers stay and nothing was written"));
  EXPECT_EQ(FindWindow("Save new particle to..."), "") << "Cancel ends the command";
  EXPECT_EQ(ReadFile(mDir / "out" / "fire.lua"), container);
  EXPECT_EQ(ReadFile(mDir / "out" / "fire_p1.lua"), flames);
  EXPECT_EQ(ReadFile(mDir / "out" / "fire_p2.lua"), "-- mine\n");
  CloseAndExpectCleanExit(editor, window, "editor");
}

// A container appended to the open layers keeps its places, and Save Container asks
// before it replaces that container with all the open layers; Save Container As onto a
// layer's own file is refused.
TEST_F(DialogsTest, SaveContainerAsksBeforeReplacingAnAppendedContainer) {
  const std::vector<std::string> templates = ShippedTemplates();
  const auto campfire = std::find(templates.begin(), templates.end(), "campfire");
  ASSERT_NE(campfire, templates.end());
  const fs::path fountain = mDir / "out" / "fountain.lua", camp = mDir / "out" / "camp1.lua";
  wxInitializer wx;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  ASSERT_TRUE(StartWindowManager());
  RunAsOrdinaryUser();
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  // A fountain of the user's own, made as new effects are: the file chooser then still
  // starts in the folder "OpenPath" names.
  const auto fountainTemplate = std::find(templates.begin(), templates.end(), "fountain");
  ASSERT_NE(fountainTemplate, templates.end());
  CreateEffect(window, int(fountainTemplate - templates.begin()), "fountain", fountain);
  ASSERT_TRUE(WaitForOutput("editor", "fountain particle system selected")) << ReadFile(mDir / "editor.out");

  CreateEffect(window, int(campfire - templates.begin()), "camp1", camp, true);
  ASSERT_TRUE(WaitForOutput("editor", "camp1_p2 particle system selected")) << ReadFile(mDir / "editor.out");
  const std::string written = ReadFile(camp);
  ASSERT_EQ(written, "CreateFx{spec=\"camp1_p1.lua\",x=0,y=60,layer=0};\nCreateFx{spec=\"camp1_p2.lua\",x=0,y=0,layer=1};\n");

  const auto saveContainer = [&] {
    // New, Open, Save, Save As, Save Container
    if (!ChooseMenuItem(window, "alt+f", {"Down", "Down", "Down", "Down"})) return std::string();
    return WaitForWindow("Save Container", 15s);
  };
  std::string question = saveContainer();
  ASSERT_FALSE(question.empty()) << "the container's list of layers would change";
  ASSERT_TRUE(Answer("Save Container", "alt+n"));
  ASSERT_TRUE(WaitUntilIdle(window));
  EXPECT_EQ(ReadFile(camp), written) << "No keeps the file";
  EXPECT_EQ(ReadFile(mDir / "editor.out").find("particle container file saved."), std::string::npos);

  question = saveContainer();
  ASSERT_FALSE(question.empty());
  ASSERT_TRUE(Answer("Save Container", "alt+y"));
  ASSERT_TRUE(WaitForOutput("editor", "particle container file saved.")) << ReadFile(mDir / "editor.out");
  EXPECT_EQ(ReadFile(camp),
            "CreateFx{spec=\"fountain.lua\",x=0.00,y=0.00,layer=0};\n"
            "CreateFx{spec=\"camp1_p1.lua\",x=0.00,y=60.00,layer=0};\n"
            "CreateFx{spec=\"camp1_p2.lua\",x=0.00,y=0.00,layer=1};\n");

  // Save Container As onto a layer's own file: refused with the reason, the file kept.
  const std::string fountainText = ReadFile(fountain);
  // ... Save Container, Save Container As
  ASSERT_TRUE(ChooseMenuItem(window, "alt+f", {"Down", "Down", "Down", "Down", "Down"}));
  ASSERT_TRUE(SaveInChooser("Save container file as...", "fountain.lua"));
  const std::string refusal = WaitForWindow("Error", 15s);
  ASSERT_FALSE(refusal.empty()) << ReadFile(mDir / "editor.out");
  EXPECT_TRUE(WaitForOutput("editor", "Couldn't save container file [" + fountain.string() + "]"));
  Xdotool("windowfocus --sync " + refusal + " key Return");
  EXPECT_EQ(ReadFile(fountain), fountainText);
  CloseAndExpectCleanExit(editor, window, "editor");
}

TEST_F(DialogsTest, EveryShippedTemplateLoadsAndPlaysWithoutAnErrorLine) {
  const std::vector<std::string> templates = ShippedTemplates();
  ASSERT_GE(templates.size(), 3u);
  wxInitializer wx;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartEditor(&editor, &window));
  ASSERT_TRUE(WaitUntilDrawn(window));
  for (size_t i = 0; i < templates.size(); ++i) {
    const fs::path path = mDir / "out" / (templates[i] + "_new.lua");
    CreateEffect(window, int(i), templates[i] + "_new", path);
    EXPECT_TRUE(fs::exists(path)) << templates[i];
  }
  const std::string output = ReadFile(mDir / "editor.out");
  for (const std::string& name : templates)
    EXPECT_NE(output.find(name + "_new"), std::string::npos) << name << " was loaded\n" << output;
  EXPECT_EQ(ErrorLines(output), std::vector<std::string>{}) << output;
  CloseAndExpectCleanExit(editor, window, "editor");
}

}  // namespace

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

const char* const kSpark = "SetNumParticles(4)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(4) end\n";

class AddControlTest : public EditorProcessTest {
 protected:
  // Clicks a toolbar tool (the nth place of its drawing) and waits for the dialog.
  std::string UseTool(const char* tool, int nth, const std::string& title) {
    const TShot shot = TakeShot(mDir / "tools.ppm");
    const auto places = FindToolPlaces(shot, tool, 160);
    if (int(places.size()) <= nth) return "";
    const auto [x, y] = places[size_t(nth)];
    MovePointer(x + 16, y + 16, "click 1");
    return WaitForWindow(title, 15s);
  }
  // Presses OK (Return) in the dialog and waits until it is gone.
  void Confirm(const std::string& dialog, const std::string& title) {
    WaitUntilDrawn(dialog);
    PressUntil(dialog, "Return", [&] { return FindWindow(title).empty(); });
  }
  // The window has the keyboard.
  static bool HasFocus(const std::string& window) {
    std::string focus = Shell("xdotool getwindowfocus");
    while (!focus.empty() && focus.back() == '\n') focus.pop_back();
    return focus == window;
  }
};

TEST_F(AddControlTest, EachAddControlCommandInsertsItsExactCallAtTheTopOfTheScript) {
  fs::create_directories(mDir / "fx");
  const fs::path effect = mDir / "fx" / "spark.lua";
  std::ofstream(effect, std::ios::binary) << kSpark;
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  OpenEffect(window, effect);
  ASSERT_TRUE(WaitForOutput("editor", "spark particle system selected")) << ReadFile(mDir / "editor.out");

  struct Step {
    const char* tool;
    int nth;
    const char* title;
    const char* typed;  // typed into the first field after selecting its text, or null
    // OK with the fields as they stand shows this message and keeps the dialog open; the
    // message's own focus then goes back to the field that refused, which takes refusedFix.
    const char* refusedFix = nullptr;
    bool cancelAfterRefusal = false;  // refused, then Cancel: nothing goes in
  } steps[] = {
      {"Slider", 0, "Add Range Slider...", nullptr, "0.5"},  // no default value: not a number
      {"System", 1, "Add Texture Picker control...", nullptr},  // the offered gTextureCtrl_001 is a script name
      {"Choice", 0, "Add Multiple Choice Control...", nullptr, "", true},  // a choice needs a row
      {"Color", 0, "Add Color Picker...", nullptr},
      {"Doc", 0, "Add Documentation Control", "About"},
      {"Graph", 0, "Add Graph", nullptr},
  };
  for (const Step& step : steps) {
    const std::string dialog = UseTool(step.tool, step.nth, step.title);
    ASSERT_FALSE(dialog.empty()) << step.title;
    if (step.typed) {
      ASSERT_TRUE(WaitUntilDrawn(dialog)) << step.title;
      Shell("xdotool windowfocus --sync " + dialog + " key ctrl+a");
      Xdotool(std::string("type --delay 30 ") + step.typed);
    }
    if (step.refusedFix) {
      ASSERT_TRUE(WaitUntilDrawn(dialog)) << step.title;
      ASSERT_TRUE(PressUntil(dialog, "Return", [&] { return !FindWindow("Error").empty(); }))
          << step.title << ": OK is refused with a message";
      ASSERT_TRUE(Answer("Error", "Return")) << step.title;
      ASSERT_EQ(FindWindow(step.title), dialog) << step.title << ": the dialog stays open";
      // The keys that follow go where the message gave the keyboard back.
      WaitUntil([&] { return HasFocus(dialog); }, 10s);
      if (step.cancelAfterRefusal) {
        PressUntil(dialog, "Escape", [&] { return FindWindow(step.title).empty(); });
        EXPECT_TRUE(FindWindow(step.title).empty()) << step.title << ": Cancel closes the dialog";
        continue;
      }
      Xdotool(std::string("type --delay 30 ") + step.refusedFix);
    }
    Confirm(dialog, step.title);
    EXPECT_TRUE(FindWindow(step.title).empty()) << step.title << ": OK closes the dialog";
  }
  // The blend-mode selector is the third item of the "Extra" menu.
  ASSERT_TRUE(ChooseMenuItem(window, "F10", {"Right", "Right", "Right", "Right", "Down", "Down", "Down"}));
  const std::string blend = WaitForWindow("Add Blend Mode Selector", 15s);
  ASSERT_FALSE(blend.empty());
  Confirm(blend, "Add Blend Mode Selector");

  Shell("xdotool windowfocus --sync " + window + " key ctrl+s");
  ASSERT_TRUE(WaitForOutput("editor", "Saved file")) << ReadFile(mDir / "editor.out");
  const std::string saved = ReadFile(effect);

  // Each call went in at the very top: the last one comes first.
  const std::string colourHead = "gColorCtrl_001 = GUI_ColorPick(\n\t", colourTail = ",\n\t\"Default Name\");\n";
  const size_t colour = saved.find(colourHead), colourEnd = saved.find(colourTail, colour);
  ASSERT_NE(colour, std::string::npos) << saved;
  ASSERT_NE(colourEnd, std::string::npos) << saved;
  const std::string components = saved.substr(colour + colourHead.size(), colourEnd - colour - colourHead.size());
  EXPECT_EQ(std::count(components.begin(), components.end(), ','), 3) << components;
  EXPECT_EQ(components.find_first_not_of("0123456789,"), std::string::npos) << components;
  const std::string expected =
      "gBlendCtrl_001 = GUI_Select(\n\tkBlendNormal,\n\t\"Default Name\",\n\t{\n"
      "\t\t{ description=\"Normal\", value=kBlendNormal},\n"
      "\t\t{ description=\"Additive Alpha\", value=kBlendAdditiveAlpha},\n"
      "\t\t{ description=\"Multiplicative\", value=kBlendMultiplicative},\n"
      "\t\t{ description=\"Subtractive\", value=kBlendSubtractive},\n"
      "\t\t{ description=\"Opaque\", value=kBlendOpaque},\n"
      "\n\t}\n);\n\n"
      "gGraphCtrl_001 = GUI_Graph(\n\t{\n\t\tColor(0.5,0.5,0.5,0.5),1000,\n\t\tColor(0.5,0.5,0.5,0.5)\n\t},\n\t"
      "Color(0,0,0,0),\n\tColor(1,1,1,1),\n\t{\n\t\t{0.5,0.5,0.5,0.5,time=0.0},\n\t\t{0.5,0.5,0.5,0.5,time=1000.0}\n"
      "\t},\n\t\"Default Name\");\n\n"
      "GUI_Doc(\n\t[[]],\n\t\"About\");\n" +
      colourHead + components + colourTail +
      "gTextureCtrl_001 = GUI_PickTexture(\"\",\"Default Name\");\n\n"
      "gSliderCtrl_001 = GUI_Slider(\n\t0.5,\n\t\"Default Name\",\n\t0,100);\n\n" +
      std::string(kSpark);
  EXPECT_EQ(saved, expected);
  CloseAndExpectCleanExit(editor, window, "editor");
}

// Whether a pixel is the core of a glyph drawn in `ink`: near it in every channel
// (antialiased edges blend into the background and are left out).
bool IsInk(uint32_t pixel, uint32_t ink) {
  for (int shift : {16, 8, 0})
    if (std::abs(int(pixel >> shift & 0xFF) - int(ink >> shift & 0xFF)) >= 0x40) return false;
  return true;
}

// The rows of a window's client area that hold text (pixels of one of the theme's text
// colours), as bands from top to bottom: [first row, last row], and the columns each
// band's text spans.
struct TTextBand {
  int top = 0, bottom = 0, left = 0, right = 0;
};
std::vector<TTextBand> TextBands(const TShot& shot, const TGeometry& area, const std::vector<uint32_t>& inks) {
  const auto isText = [&](uint32_t c) {
    return std::any_of(inks.begin(), inks.end(), [&](uint32_t ink) { return IsInk(c, ink); });
  };
  std::vector<TTextBand> bands;
  bool inBand = false;
  for (int y = area.y; y < std::min(area.y + area.height, shot.height); ++y) {
    int left = -1, right = -1;
    for (int x = area.x; x < std::min(area.x + area.width, shot.width); ++x)
      if (isText(shot.At(x, y) & 0xFFFFFF)) {
        if (left < 0) left = x;
        right = x;
      }
    if (left >= 0 && !inBand) bands.push_back({y, y, left, right});
    if (left >= 0) {
      TTextBand& band = bands.back();
      band.bottom = y, band.left = std::min(band.left, left), band.right = std::max(band.right, right);
    }
    inBand = left >= 0;
  }
  return bands;
}

// The first dialog after a start that the window manager maximises: the toolkit does not
// know the manager's frame yet when it lays the dialog out. It opens centred on the main
// window, every row whole, its buttons with their text.
TEST_F(AddControlTest, TheBlendModeDialogOpensWholeAndCentredOnTheMainWindow) {
  TToolkitOnDisplay toolkit;
  ASSERT_TRUE(toolkit.Started());
  // The labels' and buttons' text, and the fields'.
  const std::vector<uint32_t> inks = {ThemeColour(wxSYS_COLOUR_BTNTEXT), ThemeColour(wxSYS_COLOUR_WINDOWTEXT)};
  ASSERT_TRUE(StartWindowManager(
      "<application name=\"kestrix\" type=\"normal\"><maximized>yes</maximized></application>\n"));
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartEditor(&editor, &window));
  ASSERT_TRUE(WaitForOutput("editor", "TestParticle particle system selected")) << ReadFile(mDir / "editor.out");
  // "Add BlendMode Selector..." is the third item of the "Extra" menu.
  ASSERT_TRUE(ChooseMenuItem(window, "F10", {"Right", "Right", "Right", "Right", "Down", "Down", "Down"}));
  const std::string blend = WaitForWindow("Add Blend Mode Selector", 15s);
  ASSERT_FALSE(blend.empty());
  // A loaded machine may draw the dialog's rows a while after it maps, and the window
  // manager may place it after that: wait for the rows where the dialog is.
  TGeometry client;
  const TShot shot = WaitForShot(mDir / "blend.ppm", [&](const TShot& now) {
    client = ClientGeometryOf(blend);
    return TextBands(now, client, inks).size() == 3;
  }, 15s);
  const TGeometry main = OuterGeometryOf(window), dialog = OuterGeometryOf(blend);
  const std::vector<TTextBand> bands = TextBands(shot, client, inks);
  SavePng(shot, mDir / "blend.png");
  EXPECT_NEAR(dialog.x + dialog.width / 2, main.x + main.width / 2, 4) << dialog.x << "+" << dialog.width;
  EXPECT_NEAR(dialog.y + dialog.height / 2, main.y + main.height / 2, 4) << dialog.y << "+" << dialog.height;
  // Three rows of text: "Variable Name", "Label" and the buttons' "OK" and "Cancel", each
  // whole: clear of the client area's edges and as tall as a line of text.
  ASSERT_EQ(bands.size(), 3u) << "rows of text in the dialog";
  for (const TTextBand& band : bands) {
    EXPECT_GE(band.top - client.y, 5) << "a row cut at the top";
    EXPECT_GE(client.y + client.height - 1 - band.bottom, 5) << "a row cut at the bottom";
    EXPECT_GE(band.bottom - band.top + 1, 8) << "a row of text " << band.bottom - band.top + 1 << " pixels high";
  }
  EXPECT_GT(bands[2].left, client.x + client.width / 3) << "the buttons' text, at the right";
  EXPECT_GT(bands[2].right - bands[2].left, 60) << "both buttons' text";
  Shell("xdotool windowfocus --sync " + blend + " key Escape");
  WaitUntil([&] { return FindWindow("Add Blend Mode Selector").empty(); }, 5s);
  CloseAndExpectCleanExit(editor, window, "editor");
}

}  // namespace

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

// A PNG of one colour that nothing else on the screen shows.
constexpr uint32_t kThumbColour = 0x123456;
void WriteThumbPng(const fs::path& path) {
  wxImage image(40, 40);
  image.SetRGB(wxRect(0, 0, 40, 40), 0x12, 0x34, 0x56);
  image.SaveFile(path.string(), wxBITMAP_TYPE_PNG);
}

std::pair<int, int> FindThumb(const TShot& shot) {
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.At(x, y) == kThumbColour) return {x, y};
  return {-1, -1};
}

TEST_F(AddControlTest, TheTexturePickerTakesTheImageClickedInTheSelector) {
  TToolkitOnDisplay toolkit;
  ASSERT_TRUE(toolkit.Started());
  // A selected row's highlight, in the theme the editor draws with.
  const uint32_t highlight = ThemeColour(wxSYS_COLOUR_HIGHLIGHT);
  fs::create_directories(mDir / "game" / "assets" / "fx");
  WriteThumbPng(mDir / "game" / "assets" / "fx" / "spark.png");
  std::ofstream(mDir / "config" / "kestrix.conf") << "AssetPath=" << (mDir / "game" / "assets").string() << "/\n";
  // The editor's temporary files go to a folder of this test's own.
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);
  const fs::path effect = mDir / "game" / "assets" / "glow.lua";
  std::ofstream(effect, std::ios::binary) << kSpark;
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  OpenEffect(window, effect);
  ASSERT_TRUE(WaitForOutput("editor", "glow particle system selected")) << ReadFile(mDir / "editor.out");

  const std::string picker = UseTool("System", 1, "Add Texture Picker control...");
  ASSERT_FALSE(picker.empty());
  ASSERT_TRUE(WaitUntilDrawn(picker));
  Shell("xdotool windowfocus --sync " + picker + " key ctrl+a");
  Xdotool("type --delay 30 gGlow");
  // The "..." button: Tab past the label and default value fields.
  for (const char* key : {"Tab", "Tab", "Tab", "space"}) Xdotool(std::string("key ") + key);
  const std::string selector = WaitForWindow("Image Selector", 15s);
  ASSERT_FALSE(selector.empty()) << "the image selector opens";
  // The folder below the root item, "fx": the row under the selected root's highlight. The
  // selector is placed and laid out after it shows, so its place is read with each shot and
  // a row is clicked only where two shots in a row showed it. The highlight is a selected
  // row's: a block at least 40 pixels wide and 10 high in the tree's half of the selector
  // (a focused field's ring, a tab's underline and the slider's filled part are of its
  // colour too).
  int hx = -1, hy = -1;
  const auto findHighlight = [&](const TShot& now) {
    std::istringstream geometry(Shell("xdotool getwindowgeometry --shell " + selector));
    int left = 0, top = 0, width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
      if (line.rfind("X=", 0) == 0) left = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) top = std::stoi(line.substr(2));
      if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    hx = -1;
    const int right = std::min(left + width / 2, now.width);
    for (int y = std::max(top, 0); y < std::min(top + height, now.height) && hx < 0; ++y)
      for (int x = std::max(left, 0); x + 40 < right; ++x) {
        int run = 0, tall = 0;
        while (run < 40 && now.At(x + run, y) == highlight) ++run;
        while (run == 40 && y + tall < now.height && tall < 10 && now.At(x + 2, y + tall) == highlight) ++tall;
        if (tall == 10) {
          hx = x, hy = y;
          break;
        }
        x += run;
      }
    return hx >= 0;
  };
  const auto findSteadyHighlight = [&] {
    int lastX = -1, lastY = -1;
    return WaitForShot(mDir / "selector.ppm", [&](const TShot& now) {
      const bool steady = findHighlight(now) && hx == lastX && hy == lastY;
      lastX = hx, lastY = hy;
      return steady;
    });
  };
  TShot shot = findSteadyHighlight();
  ASSERT_GE(hx, 0) << "the root item is highlighted";
  // A busy display may drop the click as it drops a hand's: the user clicks the row again,
  // where it is now (once the click took, the root is no longer highlighted).
  std::pair<int, int> thumb{-1, -1};
  int clickX = -1, clickY = -1;
  for (int click = 1; click <= 3 && thumb.first < 0; ++click) {
    if (click > 1) shot = findSteadyHighlight();
    if (hx >= 0) {
      int bottom = hy;
      while (bottom < shot.height && shot.At(hx + 2, bottom) == highlight) ++bottom;
      clickX = hx + 12, clickY = bottom + (bottom - hy) / 2 + 2;
    }
    MovePointer(clickX, clickY, "click 1");
    shot = WaitForShot(mDir / "selector.ppm", [&](const TShot& now) { return (thumb = FindThumb(now)).first >= 0; });
  }
  SavePng(shot, mDir / "selector.png");
  ASSERT_GE(thumb.first, 0) << "the fx folder's thumbnail is shown (its row clicked at " << clickX << "," << clickY
                            << ")";
  MovePointer(thumb.first + 10, thumb.second + 10);
  DoubleClick();
  WaitUntil([&] { return FindWindow("Image Selector").empty(); }, 5s);
  EXPECT_TRUE(FindWindow("Image Selector").empty()) << "a double-click on a thumbnail chooses it";
  // The focus is still on "...": Tab to OK.
  Shell("xdotool windowfocus --sync " + picker + " key Tab");
  Confirm(picker, "Add Texture Picker control...");

  Shell("xdotool windowfocus --sync " + window + " key ctrl+s");
  ASSERT_TRUE(WaitForOutput("editor", "Saved file")) << ReadFile(mDir / "editor.out");
  EXPECT_EQ(ReadFile(effect), "gGlow = GUI_PickTexture(\"fx/spark\",\"Default Name\");\n\n" + std::string(kSpark));
  CloseAndExpectCleanExit(editor, window, "editor");
  const std::string config = ReadFile(mDir / "config" / "kestrix.conf");
  EXPECT_NE(config.find("TNViewer_SashPos="), std::string::npos) << config;
  // The editor's end does not wait for its cleaning thread: what that had still to remove
  // is a page folder, which the next start removes.
  for (const fs::directory_entry& entry : fs::directory_iterator(mDir / "tmp"))
    EXPECT_TRUE(entry.is_directory() && entry.path().filename().string().starts_with(kPageFolderPrefix))
        << entry.path() << " is left in the temporary folder";
  ASSERT_TRUE(StartReadyEditor(&editor, &window, "editor-next"));
  EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(mDir / "tmp"); }, 30s))
      << "the next start removes the thumbnail pages and their images";
  CloseAndExpectCleanExit(editor, window, "editor-next");
  unsetenv("TMPDIR");
}

TEST_F(AddControlTest, TheResolutionDialogStoresTheChosenSizeForTheNextStart) {
  wxInitializer wx;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));
  // "Change game resolution..." is the fifth item of the "Extra" menu.
  ASSERT_TRUE(ChooseMenuItem(window, "F10", {"Right", "Right", "Right", "Right", "Down", "Down", "Down", "Down", "Down"}));
  const std::string dialog = WaitForWindow("Resolution Changer", 15s);
  ASSERT_FALSE(dialog.empty());
  ASSERT_TRUE(WaitUntilDrawn(dialog));
  Shell("xdotool windowfocus --sync " + dialog + " key Down Return");
  WaitUntil([&] { return FindWindow("Resolution Changer").empty(); }, 5s);
  // A message box captioned like the main window says when the change applies.
  std::string notice;
  WaitUntil([&] {
    std::istringstream ids(Shell("xdotool search --onlyvisible --name '^Kestrix$'"));
    for (std::string id; ids >> id;)
      if (id != window) notice = id;
    return !notice.empty();
  }, 10s);
  ASSERT_FALSE(notice.empty()) << "the resolution notice is shown";
  ASSERT_TRUE(WaitUntilDrawn(notice));
  SavePng(TakeShot(mDir / "notice.ppm"), mDir / "notice.png");
  PressUntil(notice, "Return", [&] {
    return Shell("xdotool search --onlyvisible --name '^Kestrix$'").find(notice) == std::string::npos;
  });

  // The about box opens from the Help menu and closes with OK.
  ASSERT_TRUE(ChooseMenuItem(window, "F10", {"Left", "Down", "Down"}));
  const std::string about = WaitForWindow("About Kestrix", 15s);
  EXPECT_FALSE(about.empty()) << "the about box opens";
  if (!about.empty()) {
    EXPECT_TRUE(WaitUntilDrawn(about));
  }
  SavePng(TakeShot(mDir / "about.ppm"), mDir / "about.png");
  if (!about.empty()) Confirm(about, "About Kestrix");
  CloseAndExpectCleanExit(editor, window, "editor");
  const std::string config = ReadFile(mDir / "config" / "kestrix.conf");
  EXPECT_NE(config.find("ScreenWidth=1024"), std::string::npos) << config;
  EXPECT_NE(config.find("ScreenHeight=768"), std::string::npos) << config;
}

}  // namespace
