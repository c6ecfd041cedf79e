// Files the editor must refuse, driven as a user does: a write-protected script is not
// replaced by a save, a script in a folder that takes no new file is saved in place, a
// binary file never becomes a layer nor clears the open ones, and a recent file that is
// gone leaves the list. The editor runs as an ordinary user, since root writes any file.
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <string>

#include "guiharness.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

const char* const kEffect =
    "SetNumParticles(4)\npPosition:Init(dLocus)\npScale:Init(Value(20))\nfunction Update(s) CreateParticles(4) end\n";

class FilesGui : public EditorProcessTest {
 protected:
  // Waits for the editor's message box and closes it; false when none came.
  bool DismissError() { return Answer("Error", "Return"); }
  // Types a character at the start of the Script page and saves with Ctrl+S.
  void EditAndSave(const std::string& window) {
    MovePointer(200, 600, "click 1");
    Xdotool("key ctrl+Home");
    Xdotool("type --delay 80 x");
    Xdotool("windowfocus --sync " + window + " key ctrl+s");
  }
};

TEST_F(FilesGui, ASaveRefusesAWriteProtectedFileAndWritesInPlaceInAReadOnlyFolder) {
  const fs::path locked = mDir / "fx" / "locked.lua", shut = mDir / "shut" / "open.lua";
  fs::create_directories(locked.parent_path());
  fs::create_directories(shut.parent_path());
  Spill(locked, kEffect);
  Spill(shut, kEffect);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(shut.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
  RunAsOrdinaryUser();
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));

  OpenEffect(window, shut);
  ASSERT_TRUE(WaitForOutput("editor", "open particle system selected")) << ReadFile(mDir / "editor.out");
  EditAndSave(window);
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + shut.string() + "]")) << ReadFile(mDir / "editor.out");
  EXPECT_EQ(ReadFile(shut), "x" + std::string(kEffect));
  EXPECT_EQ(std::distance(fs::directory_iterator(shut.parent_path()), fs::directory_iterator()), 1)
      << "nothing else in the folder";

  OpenEffect(window, locked);
  const std::string question = WaitForWindow("Load Particle", 15s);
  ASSERT_FALSE(question.empty()) << "a real layer is open: replace or append";
  Xdotool("key Return");  // "Clear old systems"
  ASSERT_TRUE(WaitForOutput("editor", "locked particle system selected")) << ReadFile(mDir / "editor.out");
  EditAndSave(window);
  ASSERT_TRUE(WaitForOutput("editor", "Error: Couldn't write to file [" + locked.string() + "]"))
      << ReadFile(mDir / "editor.out");
  EXPECT_TRUE(DismissError()) << "the user is told in a message box";
  EXPECT_EQ(ReadFile(locked), kEffect);
  EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(ReadFile(mDir / "editor.out").find("Saved file [" + locked.string()), std::string::npos);

  // The refused edit is undone, so closing asks nothing.
  Xdotool("windowfocus --sync " + window + " key ctrl+z");
  CloseAndExpectCleanExit(editor, window, "editor");
  fs::permissions(shut.parent_path(), fs::perms::owner_all);
}

TEST_F(FilesGui, ABinaryFileIsRefusedWithoutClosingTheOpenLayerAndAGoneRecentFileLeavesTheList) {
  const fs::path folder = mDir / "fx", good = folder / "good.lua", binary = folder / "x.lua";
  const fs::path gone = folder / "gone.lua";
  fs::create_directories(folder);
  Spill(good, kEffect);
  std::mt19937 random(7);
  std::string bytes(20000, '\0');
  for (char& c : bytes) c = char(random() & 0xFF);
  Spill(binary, bytes);
  std::ofstream(mDir / "config" / "kestrix.conf", std::ios::app) << "file1=" << gone.string() << "\n";
  pid_t editor = 0;
  std::string window;
  ASSERT_TRUE(StartReadyEditor(&editor, &window));

  OpenEffect(window, good);
  ASSERT_TRUE(WaitForOutput("editor", "good particle system selected")) << ReadFile(mDir / "editor.out");
  OpenEffect(window, binary);
  EXPECT_TRUE(DismissError()) << "the binary file is refused in a message box";
  EXPECT_TRUE(FindWindow("Load Particle").empty()) << "no question: nothing was going to be replaced";
  EXPECT_TRUE(WaitForOutput("editor", "ERROR: Couldn't load particle " + binary.string() + ": The file holds binary data"));
  // The open layer is still there: a save writes it, and the binary file is as it was.
  Xdotool("windowfocus --sync " + window + " key ctrl+s");
  ASSERT_TRUE(WaitForOutput("editor", "Saved file [" + good.string() + "]")) << ReadFile(mDir / "editor.out");
  EXPECT_TRUE(ReadFile(binary) == bytes);

  // File menu, Recent Files (the ninth item), its second entry: the file that is gone.
  ASSERT_FALSE(OpenMenu(window, "alt+f").empty());
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(MoveInMenu("Down")) << "File menu, down " << i;
  ASSERT_FALSE(EnterSubmenu().empty()) << "Recent Files opens";
  ASSERT_TRUE(MoveInMenu("Down"));
  ASSERT_TRUE(ActivateMenuItem());
  EXPECT_TRUE(DismissError()) << "the missing file is reported";
  EXPECT_TRUE(WaitForOutput("editor", "ERROR: Couldn't load particle " + gone.string() + ": The file does not exist."));
  EXPECT_TRUE(WaitForOutput("editor", "good particle system selected", 1));
  CloseAndExpectCleanExit(editor, window, "editor");
  const std::string config = ReadFile(mDir / "config" / "kestrix.conf");
  EXPECT_EQ(config.find(gone.string()), std::string::npos) << config;
  EXPECT_NE(config.find(good.string()), std::string::npos) << config;
  // The next file selector (the New System wizard's among them) starts in the folder of
  // the file opened last.
  EXPECT_NE(config.find("\nOpenPath=" + folder.string() + "\n"), std::string::npos) << config;
}

}  // namespace
