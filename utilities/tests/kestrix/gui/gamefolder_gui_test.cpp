// A first start without a stored game folder, with the editor installed in a game's
// program folder: the editor finds the game's "assets" one level up, says so in the
// "Path Set" message, then opens with that folder stored and reported in the Output pane.
#include "guiharness.h"

#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

TEST_F(EditorProcessTest, AFirstStartFindsTheGameAboveItsFolderAndSaysWhere) {
  fs::remove(mDir / "config" / "kestrix.conf");
  fs::create_directories(mDir / "mygame" / "bin");
  fs::create_directories(mDir / "mygame" / "assets");
  // The engine makes the executable's folder the working folder the search starts in.
  const fs::path installed = mDir / "mygame" / "bin" / "kestrix";
  std::error_code linked;
  fs::create_hard_link(mProgram, installed, linked);
  if (linked) fs::copy_file(mProgram, installed);
  mProgram = installed;
  pid_t editor = 0;
  std::string message;
  ASSERT_TRUE(StartEditor(&editor, &message, "editor", "Path Set")) << "the Path Set message appears first";
  Shell("xdotool windowfocus --sync " + message + " key Return 2>/dev/null");
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "then the editor's window";
  const std::string game = (mDir / "mygame").string();
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (ReadFile(mDir / "editor.out").find("Initialized Ok.") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  EXPECT_NE(ReadFile(mDir / "editor.out").find("Game folder set to [" + game + "]\n"), std::string::npos)
      << ReadFile(mDir / "editor.out");
  CloseAndExpectCleanExit(editor, window, "editor");
  EXPECT_NE(ReadFile(mDir / "config" / "kestrix.conf").find("AssetPath=" + game + "/assets/"), std::string::npos)
      << ReadFile(mDir / "config" / "kestrix.conf");
}

}  // namespace
