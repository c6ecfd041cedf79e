// What a save writes, driven as a user does and read back byte for byte: the user's tabs
// and line ends as they are, a question before a file another program changed is
// replaced, a link the user made written through to its file, and a container saved after
// a layer moved. The editor runs as an
// ordinary user under a window manager, as on a desktop.
#include <fstream>
#include <string>
#include <vector>

#include "guiharness.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

const char* const kTail = "pPosition:Init(dLocus)\npScale:Init(Value(20))\nfunction Update(s)\n\tCreateParticles(4)\nend\n";

class SavesGui : public EditorProcessTest {
 protected:
  void SetUp() override {
    EditorProcessTest::SetUp();
    ASSERT_TRUE(StartWindowManager());
    RunAsOrdinaryUser();
  }
  // Clicks into the Script page and puts the caret at the start of its first line.
  void ToScriptStart() {
    MovePointer(200, 600, "click 1");
    Xdotool("key ctrl+Home");
  }
  void Save(const std::string& window) { Xdotool("windowfocus --sync " + window + " key ctrl+s"); }
  bool AnswerChangedQuestion(const std::string& key) { return Answer("File changed on disk", key); }
  std::string Out() { return ReadFile(mDir / "editor.out"); }
};

TEST_F(SavesGui, ASaveWritesTheUsersTabsAndLineEndsAndAsksBeforeReplacingAFileChangedOnDisk) {
  const fs::path folder = mDir / "fx", tabs = folder / "tabs.lua", crlf = folder / "crlf.lua";
  fs::create_directories(folder);
  std::string crlfText = std::string("SetNumParticles(4)\n") + kTail;
  for (size_t at = 0; (at = crlfText.find('\n', at)) != std::string::npos; at += 2) crlfText.insert(at, "\r");
  Spill(tabs, std::string("SetNumParticles(4)\n") + kTail);
  Spill(crlf, crlfText);
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));

  // Tabs and LF lines: an unedited save gives the same bytes; a typed line ends in LF.
  OpenEffect(window, tabs);
  ASSERT_TRUE(WaitForOutput("editor", "tabs particle system selected")) << Out();
  Save(window);
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + tabs.string() + "]")) << Out();
  EXPECT_EQ(ReadFile(tabs), std::string("SetNumParticles(4)\n") + kTail) << "an unedited save changes nothing";
  ToScriptStart();
  Xdotool("key End Return");
  Xdotool("type --delay 80 x=1");
  Save(window);
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + tabs.string() + "]", 2)) << Out();
  EXPECT_EQ(ReadFile(tabs), std::string("SetNumParticles(4)\nx=1\n") + kTail);

  // CR LF lines stay CR LF, the typed one too.
  OpenEffect(window, crlf);
  const std::string replace = WaitForWindow("Load Particle", 15s);
  ASSERT_FALSE(replace.empty());
  Xdotool("key Return");  // "Clear old systems"
  ASSERT_TRUE(WaitForOutput("editor", "crlf particle system selected")) << Out();
  ToScriptStart();
  Xdotool("key End Return");
  Xdotool("type --delay 80 y=2");
  Save(window);
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + crlf.string() + "]")) << Out();
  const std::string saved = "SetNumParticles(4)\r\ny=2" + crlfText.substr(crlfText.find("\r\n"));
  EXPECT_EQ(ReadFile(crlf), saved);

  // Another program appends a line: the next save asks, Cancel keeps that line.
  std::ofstream(crlf, std::ios::app) << "-- from the shell\r\n";
  ToScriptStart();
  Xdotool("type --delay 80 z");
  Save(window);
  ASSERT_TRUE(AnswerChangedQuestion("alt+c")) << "no question before replacing the changed file\n" << Out();
  EXPECT_TRUE(WaitForOutput("editor", "Save cancelled: the file [" + crlf.string() + "] was changed by another program"))
      << Out();
  EXPECT_EQ(ReadFile(crlf), saved + "-- from the shell\r\n");
  // Asked again, Overwrite writes the editor's text; the file is then the layer's again.
  Save(window);
  ASSERT_TRUE(AnswerChangedQuestion("alt+o"));
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + crlf.string() + "]", 2)) << Out();
  EXPECT_EQ(ReadFile(crlf), "z" + saved);
  Save(window);
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + crlf.string() + "]", 3)) << Out();
  EXPECT_TRUE(FindWindow("File changed on disk").empty()) << "nothing changed since the last save";

  CloseAndExpectCleanExit(editor, window, "editor");
}

TEST_F(SavesGui, EffectsAndContainersOpenedThroughLinksAreSavedIntoTheLinkedFiles) {
  const fs::path real = mDir / "real", links = mDir / "fx";
  fs::create_directories(real);
  fs::create_directories(links);
  const std::string effect = std::string("SetNumParticles(4)\n") + kTail;
  Spill(real / "one.lua", effect);
  Spill(real / "a.lua", effect);
  Spill(real / "box.lua", "CreateFx{spec=\"a.lua\",x=100.00,y=200.00,layer=0};\n-- old\n");
  for (const char* name : {"one.lua", "a.lua", "box.lua"}) fs::create_symlink(fs::path("../real") / name, links / name);
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));

  OpenEffect(window, links / "one.lua");
  ASSERT_TRUE(WaitForOutput("editor", "one particle system selected")) << Out();
  ToScriptStart();
  Xdotool("type --delay 80 x");
  Save(window);
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + (links / "one.lua").string() + "]")) << Out();
  EXPECT_EQ(ReadFile(real / "one.lua"), "x" + effect);

  // A container through a link, whose layer is a link too: Save Container writes both files.
  OpenEffect(window, links / "box.lua");
  const std::string replace = WaitForWindow("Load Particle", 15s);
  ASSERT_FALSE(replace.empty());
  Xdotool("key Return");  // "Clear old systems"
  ASSERT_TRUE(WaitForOutput("editor", "a particle system selected")) << Out();
  ToScriptStart();
  Xdotool("type --delay 80 y");
  ASSERT_TRUE(ChooseMenuItem(window, "alt+f", {"Down", "Down", "Down", "Down"}));  // Save Container
  ASSERT_TRUE(WaitForOutput("editor", "particle container file saved.")) << Out();
  EXPECT_TRUE(WaitForOutput("editor", "Saved file [" + (links / "a.lua").string() + "]")) << Out();
  EXPECT_EQ(ReadFile(real / "a.lua"), "y" + effect);
  const std::string container = ReadFile(real / "box.lua");
  EXPECT_NE(container.find("CreateFx{"), std::string::npos) << container;
  EXPECT_EQ(container.find("-- old"), std::string::npos) << "the container was written anew:\n" << container;
  for (const char* name : {"one.lua", "a.lua", "box.lua"})
    EXPECT_TRUE(fs::is_symlink(links / name)) << name << " stays a link";
  EXPECT_EQ(std::distance(fs::directory_iterator(links), fs::directory_iterator()), 3) << "nothing left beside the links";

  CloseAndExpectCleanExit(editor, window, "editor");
}

// Move Layer Down in the Layers pane reloads every system from its file; Save Container then
// writes the places the canvas shows in the new order, with layer numbers that stack them
// so in a game, and leaves the layers' files alone: one another program changed is neither
// asked about nor rewritten.
TEST_F(SavesGui, SaveContainerAfterAMoveWritesThePlacesShownAndLeavesUntouchedFilesAlone) {
  const fs::path folder = mDir / "fx";
  fs::create_directories(folder);
  const std::string effect = std::string("SetNumParticles(4)\n") + kTail;
  Spill(folder / "a.lua", effect);
  Spill(folder / "b.lua", effect);
  const std::string lineA = "CreateFx{spec=\"a.lua\",x=10.00,y=20.00,layer=0};\n";
  const std::string lineB = "CreateFx{spec=\"b.lua\",x=-50.00,y=30.00,layer=2};\n";
  Spill(folder / "box.lua", lineA + lineB);
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));

  OpenEffect(window, folder / "box.lua");
  ASSERT_TRUE(WaitForOutput("editor", "a particle system selected")) << Out();
  // The Layers pane shows its tools once it has drawn the layers.
  const auto moveDown = [](const TShot& shot) { return FindToolPlaces(shot, "MoveLayerDown", 1200); };
  const auto tools = moveDown(WaitForShot(mDir / "layers.ppm", [&](const TShot& shot) { return moveDown(shot).size() == 1; }));
  ASSERT_EQ(tools.size(), 1u) << "the Layers pane's Move Layer Down tool";
  MovePointer(tools[0].first + 8, tools[0].second + 8, "click 1");
  ASSERT_TRUE(WaitForOutput("editor", "a particle system selected", 2)) << "layer a moved down\n" << Out();

  std::ofstream(folder / "b.lua", std::ios::app) << "-- tuned in another program\n";
  ASSERT_TRUE(ChooseMenuItem(window, "alt+f", {"Down", "Down", "Down", "Down"}));  // Save Container
  // The order changed: the container's replacement is asked about.
  ASSERT_TRUE(Answer("Save Container", "alt+y")) << Out();
  ASSERT_TRUE(WaitForOutput("editor", "particle container file saved.")) << Out();
  EXPECT_TRUE(FindWindow("File changed on disk").empty()) << "no question about a layer nobody edited";
  EXPECT_EQ(ReadFile(folder / "box.lua"), lineB + "CreateFx{spec=\"a.lua\",x=10.00,y=20.00,layer=2};\n");
  EXPECT_EQ(ReadFile(folder / "a.lua"), effect);
  EXPECT_EQ(ReadFile(folder / "b.lua"), effect + "-- tuned in another program\n");
  EXPECT_EQ(Out().find("Saved file ["), std::string::npos) << "no layer file written\n" << Out();

  CloseAndExpectCleanExit(editor, window, "editor");
}

// Save System As with a container of two layers open, from the folder's chooser. Two
// tests, each with an editor of its own: together they took most of a test's limit on a
// busy machine.
class SaveAsGui : public SavesGui {
 protected:
  void SetUp() override {
    SavesGui::SetUp();
    if (HasFatalFailure()) return;
    mFolder = mDir / "fx";
    fs::create_directories(mFolder);
    Spill(mFolder / "a.lua", kEffect);
    Spill(mFolder / "b.lua", kEffect);
    Spill(mFolder / "box.lua", kContainer);
    // Made before the editor starts, which gives the user the folder as it is then.
    Spill(mFolder / "other.lua", "-- another effect\n");
    Spill(mFolder / "locked.lua", "-- theirs\n");
    fs::permissions(mFolder / "locked.lua", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(StartReadyEditor(&mEditor, &mWindow));
    OpenEffect(mWindow, mFolder / "box.lua");
    ASSERT_TRUE(WaitForOutput("editor", "a particle system selected")) << Out();
  }
  bool SaveAs(const std::string& name) {
    if (!ChooseMenuItem(mWindow, "alt+f", {"Down", "Down", "Down"})) return false;  // Save System As
    return SaveInChooser("Save particle system as...", name);
  }
  // The recent files as the configuration keeps them, the newest first.
  std::vector<std::string> RecentFiles() {
    std::vector<std::string> recent;
    std::ifstream config(mDir / "config" / "kestrix.conf");
    for (std::string line; std::getline(config, line);)
      if (line.rfind("file", 0) == 0 && line.back() != '=') recent.push_back(line);  // the toolkit writes empty ones
    return recent;
  }

  const std::string kEffect = std::string("SetNumParticles(4)\n") + kTail;
  const std::string kContainer = "CreateFx{spec=\"a.lua\",x=10.00,y=20.00,layer=0};\n"
                                 "CreateFx{spec=\"b.lua\",x=30.00,y=40.00,layer=0};\n";
  fs::path mFolder;
  pid_t mEditor = 0;
  std::string mWindow;
};

// Onto an existing file the chooser asks nothing itself. The open container's file is
// refused with the editor's reason; any other existing file gets the editor's question,
// and only Yes replaces it.
TEST_F(SaveAsGui, OntoAnExistingFileAsksTheEditorsQuestionAndOntoTheOpenContainerIsRefused) {
  ASSERT_TRUE(SaveAs("box.lua")) << "the chooser closes without a question of its own";
  ASSERT_TRUE(Answer("Error", "Return")) << Out();
  EXPECT_TRUE(WaitForOutput("editor", "Save cancelled: the file [" + (mFolder / "box.lua").string() + "] is the open container"))
      << Out();
  EXPECT_EQ(ReadFile(mFolder / "box.lua"), kContainer);

  for (const char* answer : {"alt+n", "alt+y"}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(SaveAs("other.lua"));
    ASSERT_TRUE(Answer("Save System As", answer)) << Out();
  }
  EXPECT_TRUE(WaitForOutput("editor", "Save cancelled: the file [" + (mFolder / "other.lua").string() + "] already exists"))
      << Out();
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + (mFolder / "other.lua").string() + "]")) << Out();
  EXPECT_EQ(ReadFile(mFolder / "other.lua"), kEffect) << "Yes replaced it with the layer's script";
  EXPECT_EQ(ReadFile(mFolder / "box.lua"), kContainer);
  EXPECT_EQ(ReadFile(mFolder / "a.lua"), kEffect);
  CloseAndExpectCleanExit(mEditor, mWindow, "editor");
  // The recent files are the files written or opened, the newest first.
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{"file1=" + (mFolder / "other.lua").string(),
                                                     "file2=" + (mFolder / "box.lua").string()}));
}

// A file the user may not write: refused at once with the reason, with no question a Yes
// could answer; the file as it was. A name without ".lua" is saved with it, and that file
// is the recent one.
TEST_F(SaveAsGui, OntoAFileTheUserMayNotWriteIsRefusedAndANameGetsItsLuaEnding) {
  ASSERT_TRUE(SaveAs("locked.lua"));
  ASSERT_TRUE(Answer("Error", "Return")) << Out();
  EXPECT_TRUE(WaitForOutput("editor", "Error: Couldn't write to file [" + (mFolder / "locked.lua").string() + "]"))
      << Out();
  EXPECT_EQ(ReadFile(mFolder / "locked.lua"), "-- theirs\n");
  ASSERT_TRUE(SaveAs("renamed"));
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + (mFolder / "renamed.lua").string() + "]")) << Out();
  EXPECT_EQ(ReadFile(mFolder / "renamed.lua"), kEffect);
  EXPECT_EQ(ReadFile(mFolder / "box.lua"), kContainer);
  CloseAndExpectCleanExit(mEditor, mWindow, "editor");
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{"file1=" + (mFolder / "renamed.lua").string(),
                                                     "file2=" + (mFolder / "box.lua").string()}));
}

}  // namespace
