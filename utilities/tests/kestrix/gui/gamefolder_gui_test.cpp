// A first start without a stored game folder, with the editor installed in a game's
// program folder: the editor finds the game's "assets" one level up, says so in the
// "Path Set" message, then opens with that folder stored and reported in the Output pane.
// Without a game nearby the chooser asks for one, saying what is wanted.
#include "guiharness.h"

#include <filesystem>
#include <string>

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

class FirstStart : public EditorProcessTest {
 protected:
  // The editor's program placed in `folder`, and started from there: the engine makes the
  // executable's folder the working folder the search starts in.
  void InstallIn(const fs::path& folder) {
    const fs::path installed = folder / "kestrix";
    std::error_code linked;
    fs::create_hard_link(mProgram, installed, linked);
    if (linked) fs::copy_file(mProgram, installed);
    mProgram = installed;
  }
};

TEST_F(FirstStart, AFirstStartFindsTheGameAboveItsFolderAndSaysWhere) {
  fs::remove(mDir / "config" / "kestrix.conf");
  fs::create_directories(mDir / "mygame" / "bin");
  fs::create_directories(mDir / "mygame" / "assets");
  InstallIn(mDir / "mygame" / "bin");
  pid_t editor = 0;
  std::string message;
  ASSERT_TRUE(StartEditor(&editor, &message, "editor", "Path Set")) << "the Path Set message appears first";
  ASSERT_TRUE(Answer("Path Set", "Return"));
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "then the editor's window";
  const std::string game = (mDir / "mygame").string();
  EXPECT_TRUE(WaitForOutput("editor", "Initialized Ok.")) << ReadFile(mDir / "editor.out");
  EXPECT_NE(ReadFile(mDir / "editor.out").find("Game folder set to [" + game + "]\n"), std::string::npos)
      << ReadFile(mDir / "editor.out");
  CloseAndExpectCleanExit(editor, window, "editor");
  EXPECT_NE(ReadFile(mDir / "config" / "kestrix.conf").find("AssetPath=" + game + "/assets/"), std::string::npos)
      << ReadFile(mDir / "config" / "kestrix.conf");
}

TEST_F(FirstStart, AFirstStartWithNoGameNearbyAsksForTheFolderThatHoldsAssets) {
  fs::remove(mDir / "config" / "kestrix.conf");
  // Nothing named "assets" in the program's folder or the two above it.
  fs::create_directories(mDir / "tools" / "x" / "bin");
  InstallIn(mDir / "tools" / "x" / "bin");
  pid_t editor = 0;
  std::string chooser;
  const std::string title = "Select the game folder, the one that holds its \"assets\" folder";
  ASSERT_TRUE(StartEditor(&editor, &chooser, "editor", title)) << "the chooser says what it wants";
  ASSERT_TRUE(WaitUntilDrawn(chooser));
  SavePng(TakeShot(mDir / "chooser.ppm"), mDir / "chooser.png");
  // Cancelled: the editor opens without a game folder and stores none (what a chosen
  // folder gives is the model's test).
  ASSERT_TRUE(Answer(title, "Escape"));
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "then the editor's window";
  EXPECT_TRUE(WaitForOutput("editor", "Initialized Ok.")) << ReadFile(mDir / "editor.out");
  CloseAndExpectCleanExit(editor, window, "editor");
  EXPECT_EQ(ReadFile(mDir / "config" / "kestrix.conf").find("AssetPath="), std::string::npos)
      << ReadFile(mDir / "config" / "kestrix.conf");
}

// A folder that holds no "assets" is refused with a message and the chooser asks again,
// at the first start and from "Select game to modify...", where Cancel then keeps what
// the editor had (here no game folder at all). That a game chosen after a refusal is
// taken is the model's test.
TEST_F(FirstStart, AFolderWithoutAssetsIsRefusedAndTheChooserAsksAgain) {
  ASSERT_TRUE(StartWindowManager());  // dialogs stacked and focused as on a desktop
  fs::remove(mDir / "config" / "kestrix.conf");
  fs::create_directories(mDir / "tools" / "x" / "bin");
  fs::create_directories(mDir / "plain" / "art");
  InstallIn(mDir / "tools" / "x" / "bin");
  const std::string title = "Select the game folder, the one that holds its \"assets\" folder";
  // Types a folder into the chooser and takes it: the refusal comes (a Return the name's
  // completion took is pressed again).
  const auto choose = [&](const std::string& chooser, const fs::path& folder) {
    if (!WaitUntilDrawn(chooser)) return false;
    TypeIntoFileChooser(chooser, folder.string() + "/", 30);
    return PressUntil(chooser, "Return", [&] { return !FindWindow("Not a game folder").empty(); });
  };
  // The refusal is answered; then the chooser is there again and is cancelled.
  const auto refusedThenCancel = [&]() -> ::testing::AssertionResult {
    if (!Answer("Not a game folder", "Return")) return ::testing::AssertionFailure() << "no refusal, or it stayed";
    if (WaitForWindow(title, 15s).empty()) return ::testing::AssertionFailure() << "the chooser did not ask again";
    if (!Answer(title, "Escape")) return ::testing::AssertionFailure() << "the chooser stayed";
    return ::testing::AssertionSuccess();
  };
  pid_t editor = 0;
  std::string chooser;
  ASSERT_TRUE(StartEditor(&editor, &chooser, "editor", title));
  ASSERT_TRUE(choose(chooser, mDir / "plain")) << "at the first start";
  ASSERT_TRUE(refusedThenCancel()) << "at the first start";
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(WaitForOutput("editor", "Initialized Ok.")) << ReadFile(mDir / "editor.out");

  // "Select game to modify..." is the fourth item of the "Extra" menu.
  ASSERT_TRUE(WaitUntilDrawn(window));
  ASSERT_TRUE(ChooseMenuItem(window, "F10", {"Right", "Right", "Right", "Right", "Down", "Down", "Down", "Down"}));
  chooser = WaitForWindow(title, 15s);
  ASSERT_FALSE(chooser.empty()) << "the command opens the chooser";
  ASSERT_TRUE(choose(chooser, mDir / "plain")) << "from the command";
  ASSERT_TRUE(refusedThenCancel()) << "from the command";
  CloseAndExpectCleanExit(editor, window, "editor");
  const std::string output = ReadFile(mDir / "editor.out");
  EXPECT_EQ(output.find("plain"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(mDir / "config" / "kestrix.conf").find("AssetPath="), std::string::npos)
      << ReadFile(mDir / "config" / "kestrix.conf");
}

}  // namespace
