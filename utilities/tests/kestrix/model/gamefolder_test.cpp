// The game's asset folder: the search below a folder (exact name, depth first in name
// order, no hidden folders, no symbolic links, a depth limit, unreadable folders passed
// over), the automatic search that climbs two levels, the path forms, and the start-up
// and chooser sequences against a recording host, on temporary folder trees.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builtineffect.h"
#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/particles/t2dparticlerenderer.h"
#include "editor.h"
#include "gamefolder.h"
#include "modelfixture.h"
#include "previewfixture.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder tree, removed with the fixture; the working folder is restored.
class GameFolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    mRoot = MakeTestFolder();
    // The unreadable-folder test may search as another user, who has to be able to list and enter
    // the root; 0755 gives everyone that.
    fs::permissions(mRoot, fs::perms(0755));
    mStartDir = fs::current_path();
  }
  void TearDown() override {
    // The tests change into folders of the tree, so the process has to leave it before it is
    // deleted: a working folder that no longer exists would make current_path throw in the next
    // SetUp.
    fs::current_path(mStartDir);
    // A test may have taken a folder's permissions away, and remove_all cannot empty a folder it
    // may not read. The loop body runs before the iterator steps into the entry, so the rights are
    // back by the time its contents are listed. is_directory follows links, hence the second
    // condition: changing the rights through a link would reach its target.
    for (const auto& entry : fs::recursive_directory_iterator(mRoot, fs::directory_options::skip_permission_denied))
      if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms(0755));
    fs::remove_all(mRoot);
  }
  // Folders below the root ("a/b/assets"), each made with its parents.
  void Make(std::initializer_list<const char*> folders) {
    // The names have to be relative: joining an absolute path to the root would drop the root.
    for (const char* f : folders) fs::create_directories(mRoot / f);
  }
  // The empty name is handled apart because joining "" to a path adds a slash, and the expected
  // strings are compared exactly, without one.
  std::string At(const std::string& relative) const { return relative.empty() ? mRoot.string() : (mRoot / relative).string(); }

  fs::path mRoot, mStartDir;
};

TEST_F(GameFolderTree, TheSearchFindsTheFolderHoldingAnExactMatchDepthFirstInNameOrder) {
  // In byte order .hidden comes first, then 0link, a, b. Skipping the first two leaves a, whose
  // match lies three levels down and still wins over b, which holds one directly, since a's
  // subtree is finished before b is looked at.
  Make({"b/assets", "a/x/y/assets", "c/Assets", ".hidden/assets", "d/deep/er/still/assets"});
  fs::create_symlink(mRoot / "b", mRoot / "0link");  // listed first, never followed
  Make({"e"});
  std::FILE* file = std::fopen((mRoot / "e" / "assets").c_str(), "w");  // a file, not a folder
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // The depth counts the folders entered below the start. From d, deep is level 1, er is level 2
  // and still is level 3; still holds the match, so a limit of 3 finds it and a limit of 2 returns
  // the empty string.
  const struct {
    std::string name, start;
    int depth;
    std::string expected;
  } kCases[] = {
      {"assets", "", kMaxFolderSearchDepth, "a/x/y"},  // a's whole subtree before b
      {"assets", "b", kMaxFolderSearchDepth, "b"},     // the start itself holds it
      {"assets", "b/", kMaxFolderSearchDepth, "b"},    // returned without the slash
      {"assets", "c", kMaxFolderSearchDepth, ""},      // the case matters
      {"Assets", "", kMaxFolderSearchDepth, "c"},
      {"assets", "d", 3, "d/deep/er/still"},           // three levels below the start
      {"assets", "d", 2, ""},                          // one too deep
      {"assets", "missing", kMaxFolderSearchDepth, ""},
      {"assets", "e", kMaxFolderSearchDepth, ""},
      {"assets", "0link", kMaxFolderSearchDepth, "0link"},  // a link given as the start is opened
  };
  // An empty expectation means that no folder is found. It must not go through At, which turns an
  // empty name into the root.
  for (const auto& c : kCases)
    EXPECT_EQ(FindFolderContaining(c.name, At(c.start), c.depth), c.expected.empty() ? "" : At(c.expected))
        << c.name << " below " << c.start << " within " << c.depth;
}

TEST_F(GameFolderTree, HiddenFoldersAndSymbolicLinksAreNeitherMatchedNorEntered) {
  // Below plain there are two false trails: a link leading to a folder with a match further down,
  // and a link that itself bears the name. A search that followed links would answer with
  // plain/link/game, one that matched them with plain.
  Make({".hidden/assets", "elsewhere/game/assets", "plain"});
  fs::create_symlink(mRoot / "elsewhere", mRoot / "plain" / "link");
  fs::create_directory_symlink(mRoot / "elsewhere" / "game" / "assets", mRoot / "plain" / "assets");
  EXPECT_EQ(FindFolderContaining("assets", At("plain")), "");
  EXPECT_EQ(FindFolderContaining("assets", At("")), At("elsewhere/game")) << ".hidden is listed first";
  // A link that loops back to its own folder ends nothing.
  fs::create_directory_symlink(mRoot / "plain", mRoot / "plain" / "loop");
  // No folder has this name, so no early match can end the search: it has to get through the tree
  // with the loop in it before it returns empty.
  EXPECT_EQ(FindFolderContaining("nothing", At("")), "");
}

TEST_F(GameFolderTree, AnUnreadableFolderIsPassedOver) {
  Make({"a/assets", "b/assets"});
  // Folder a comes before b and holds a match as well, so the answer b shows that a could not be
  // read and that the search went on after it.
  fs::permissions(mRoot / "a", fs::perms::none);
  const std::string expected = At("b");
  // Permission bits do not hold root back. The direct check therefore has a meaning for other
  // users alone.
  if (geteuid() != 0) {
    EXPECT_EQ(FindFolderContaining("assets", At("")), expected);
    return;
  }
  // Root reads every folder: search as an unprivileged user in a child process.
  const pid_t child = fork();
  // The change of user happens in a child because root cannot take it back; the parent keeps its
  // rights and later removes the tree.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: after setuid the process no longer has the right to change it. Exit
    // code 2 marks a failed change of user, apart from 1 for a wrong answer.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // _exit ends the child at once, without exit handlers or the fixture's TearDown, which would
    // delete the tree the parent still uses.
    _exit(FindFolderContaining("assets", At("")) == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only for a child that exited by itself, so one killed by a signal
  // has to stop the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the search found a folder other than " << expected;
}

TEST_F(GameFolderTree, TheAutomaticSearchClimbsTwoFoldersAboveTheWorkingFolder) {
  // From tools the search misses, moves up to bin, misses again, moves up to game and finds assets
  // there. From far/1/2/3/4 it looks below 4, 3 and 2 and gives up, so game, which could be seen
  // from the root, stays out of reach.
  Make({"game/bin/tools/x", "game/assets", "far/1/2/3/4"});
  fs::current_path(mRoot / "game" / "bin" / "tools");
  EXPECT_EQ(FindGameFolder(), At("game"));
  // The working folder is left where the search ended, a side effect callers have to reckon with.
  // current_path gives a path with links resolved, so the comparison needs a root path without
  // links.
  EXPECT_EQ(fs::current_path(), mRoot / "game") << "two misses moved it up twice";

  fs::current_path(mRoot / "far" / "1" / "2" / "3" / "4");
  EXPECT_EQ(FindGameFolder(), "");
  // The third miss also climbs, though no search follows it: 4 to 3, 3 to 2, 2 to 1.
  EXPECT_EQ(fs::current_path(), mRoot / "far" / "1") << "three misses moved it up three times";
}

TEST_F(GameFolderTree, PathFormsKeepTheirSpellingOnDisk) {
  // With both spellings present the lower case one wins. With neither, the lower case path is
  // returned all the same, so a result from AssetPathIn does not prove that the folder exists;
  // IsAssetPathValid is what tells.
  Make({"upper/Assets", "lower/assets", "both/assets", "both/ASSETS", "none/art"});
  EXPECT_EQ(AssetPathIn(At("upper")), At("upper") + "/Assets/");
  EXPECT_EQ(AssetPathIn(At("lower")), At("lower") + "/assets/");
  EXPECT_EQ(AssetPathIn(At("both")), At("both") + "/assets/");
  EXPECT_EQ(AssetPathIn(At("none")), At("none") + "/assets/");

  // A valid path needs three things at once: an existing folder, the name assets in a spelling
  // found on disk, and the closing slash. lower/assets exists but lacks the slash, none/assets/
  // does not exist, and none/art/ exists under the wrong name.
  const struct {
    std::string path;
    bool valid;
  } kValidity[] = {
      {At("upper/Assets/"), true},  {At("lower/assets/"), true}, {At("lower/assets"), false},
      {At("none/assets/"), false},  {At("none/art/"), false},     {"", false},
      {"/assets", false},
  };
  for (const auto& c : kValidity) EXPECT_EQ(IsAssetPathValid(c.path), c.valid) << c.path;

  // The results are those of cutting the text at its last slash twice: "/games/Foo/Assets/"
  // becomes "/games/Foo/Assets", then "/games/Foo". Without the closing slash the same cuts end
  // one level too high, at "/games", so the slash matters to callers.
  const std::pair<std::string, std::string> kGameFolders[] = {
      {"/games/Foo/Assets/", "/games/Foo"}, {"/games/foo/assets", "/games"}, {"assets/", ""}, {"", ""}};
  for (const auto& [path, game] : kGameFolders) EXPECT_EQ(GameFolderOf(path), game) << path;

  fs::current_path(mRoot);
  // The file fx.lua does not exist; the folder part of the path is what counts.
  SetWorkingDirFromFile(At("lower/assets/fx.lua"));
  EXPECT_EQ(fs::current_path(), mRoot / "lower" / "assets");
  // A bare name has no folder part, and the working folder stays as it is.
  SetWorkingDirFromFile("bare.lua");
  EXPECT_EQ(fs::current_path(), mRoot / "lower" / "assets");
  EXPECT_EQ(GetCurrentDirectoryText(), At("lower/assets"));
}

// Records what the folder's commands ask of the editor.
class TRecordingHost : public TGameFolderHost {
 public:
  // Reading gives back what was last written, so the setting behaves like a lasting one within a
  // test.
  std::string ReadAssetPath() override { return stored; }
  // The writes are counted as well as kept, since writing the same path again would not show in
  // stored.
  void WriteAssetPath(const std::string& path) override { stored = path, ++writes; }
  void Output(const std::string& line) override { lines.push_back(line); }
  void ShowGameFound(const std::string& text) override { found = text; }
  // An empty answer stands for a cancelled chooser. After a refusal the chooser asks again, so a
  // folder without assets belongs in choices, followed by an answer that ends the asking; in
  // choice it would be given again and again.
  std::string ChooseFolder(const std::string& start) override {
    // Overwritten at each run: after several runs it holds the start of the last one.
    chooserStart = start;
    ++chooserRuns;
    if (!choices.empty()) {
      const std::string next = choices.front();
      choices.erase(choices.begin());
      return next;
    }
    return choice;
  }
  void ShowRefusal(const std::string& text) override { refusals.push_back(text); }
  void Rerun() override { ++reruns; }

  // Set stored before StartUp to play an editor that already has a game; left empty, it plays a
  // first start.
  std::string stored, found, choice, chooserStart;
  std::vector<std::string> lines, choices, refusals;  // choices: answered first, in order
  int writes = 0, chooserRuns = 0, reruns = 0;
};

class GameFolderCommands : public GameFolderTree {
 protected:
  // The base SetUp has to run first, because Make needs the root.
  void SetUp() override {
    GameFolderTree::SetUp();
    // game spells its asset folder in lower case and other with a capital, so a path rebuilt from
    // a fixed name would show. nowhere is three levels deep so that a search climbing twice from c
    // ends at a, short of the root, from where game would be found.
    Make({"game/bin", "game/assets/fx", "other/Assets", "nowhere/a/b/c"});
    std::FILE* f = std::fopen((mRoot / "game/assets/fx/spark.lua").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    f = std::fopen((mRoot / "other/Assets/glow.png").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Registered in memory and not on disk: it plays a built-in file that has to outlast the
    // mounting of a game.
    RegisterMemoryFile("testparticle.png", "x", 1);
  }
  void TearDown() override {
    // The file map is reached through free functions and is not part of the fixture, so this
    // test's files would otherwise still be found by the next one.
    ClearFileMap();
    GameFolderTree::TearDown();
  }

  // The host has to be declared before the folder that is handed it: members are constructed in
  // this order and destroyed in reverse.
  TRecordingHost mHost;
  TGameFolder mFolder{mHost};
};

TEST_F(GameFolderCommands, AStoredFolderGetsItsSlashIsWrittenBackEnteredAndMountedAlone) {
  // Stored without its slash, to see it added both in the folder's own path and in the setting.
  mHost.stored = At("game/assets");
  mFolder.StartUp();
  EXPECT_EQ(mFolder.GetAssetPath(), At("game/assets/"));
  EXPECT_EQ(mHost.stored, At("game/assets/"));
  EXPECT_EQ(mHost.lines, std::vector<std::string>{"Game folder set to [" + At("game") + "]"});
  EXPECT_EQ(fs::current_path(), mRoot / "game" / "assets");
  // Mounted files are named relative to the asset folder: fx/spark.lua, not
  // game/assets/fx/spark.lua.
  EXPECT_TRUE(FileExists("fx/spark.lua"));
  EXPECT_FALSE(FileExists("glow.png") || FileExists("other/assets/glow.png")) << "only this game is mounted";
  EXPECT_TRUE(FileExists("testparticle.png")) << "the built-in effect's files stay";
  EXPECT_TRUE(mFolder.IsValid());
  // Neither counter ever goes down, so a sum of zero means that both are zero.
  EXPECT_EQ(mHost.chooserRuns + mHost.reruns, 0);
}

TEST_F(GameFolderCommands, AStoredFolderThatIsGoneIsSaidInTheOutputAndTheWorkingFolderStays) {
  // Sets a known working folder, so that the last check can tell whether the failed start-up moved
  // it.
  fs::current_path(mRoot);
  mHost.stored = At("gone/assets");
  mFolder.StartUp();
  // The path is kept although the folder is gone: the editor holds on to the stored game, reports
  // both lines in this order, and does not clear it.
  EXPECT_EQ(mFolder.GetAssetPath(), At("gone/assets/"));
  EXPECT_EQ(mHost.lines, (std::vector<std::string>{"Game folder set to [" + At("gone") + "]",
                                                   "Could not enter the game folder [" + At("gone/assets/") + "]"}));
  EXPECT_EQ(fs::current_path(), mRoot);
}

TEST_F(GameFolderCommands, WithoutAStoredFolderTheSearchFindsTheGameAndSaysWhere) {
  // The search below bin misses, climbs once to game and finds assets there. The result then goes
  // the way of a stored path: written to the setting, announced and mounted.
  fs::current_path(mRoot / "game" / "bin");
  mFolder.StartUp();
  EXPECT_EQ(mFolder.GetAssetPath(), At("game/assets/"));
  // The message is compared as a whole, so a change to its wording has to be made here too.
  EXPECT_EQ(mHost.found, "Game found at [" + At("game") +
                             "]\n\nIf this is not the correct game folder then:\n\n1. Select the main menu item "
                             "\"Extra\"\n2. Click on option \"Select game to modify...\"\n3. Select your game folder.\n");
  EXPECT_EQ(mHost.stored, At("game/assets/"));
  EXPECT_EQ(mHost.lines, std::vector<std::string>{"Game folder set to [" + At("game") + "]"});
  EXPECT_TRUE(FileExists("fx/spark.lua"));
  EXPECT_EQ(mHost.chooserRuns, 0);
}

TEST_F(GameFolderCommands, NothingFoundAndTheChooserCancelledLeavesEverythingAsItWas) {
  // From c the search gets no further than b and a, none of which holds assets, so the chooser is
  // what remains. choice is empty by default, which cancels it.
  fs::current_path(mRoot / "nowhere" / "a" / "b" / "c");
  mHost.stored = "";
  mFolder.StartUp();
  EXPECT_EQ(mHost.chooserRuns, 1);
  EXPECT_EQ(mHost.chooserStart, "");
  EXPECT_EQ(mFolder.GetAssetPath(), "");
  EXPECT_FALSE(mFolder.IsValid());
  // A write of the empty path would leave stored looking the same; the counter is what shows that
  // none took place.
  EXPECT_EQ(mHost.writes, 0);
  EXPECT_TRUE(mHost.lines.empty());
  EXPECT_TRUE(FileExists("testparticle.png")) << "nothing is mounted";
}

TEST_F(GameFolderCommands, TheChooserTakesTheAssetFolderAsSpeltOnDiskAndRunsTheLayersAgain) {
  mHost.stored = At("game/assets/");
  mFolder.StartUp();
  // The answer names the game folder, not its asset folder. The capital in other/Assets/ must
  // therefore come from the disk.
  mHost.choice = At("other");
  mFolder.Choose();
  EXPECT_EQ(mHost.chooserStart, At("game")) << "it starts at the stored game's folder";
  EXPECT_EQ(mFolder.GetAssetPath(), At("other/Assets/"));
  EXPECT_EQ(mHost.stored, At("other/Assets/"));
  EXPECT_EQ(mHost.lines.back(), "Game folder changed to [" + At("other") + "]");
  EXPECT_EQ(fs::current_path(), mRoot / "other" / "Assets");
  EXPECT_TRUE(FileExists("glow.png"));
  // Choosing replaces the mounted game instead of adding to it. If the old files stayed, a layer
  // could go on using a picture the new game does not have.
  EXPECT_FALSE(FileExists("fx/spark.lua")) << "the old game's files are gone";
  EXPECT_TRUE(mFolder.IsValid());
  EXPECT_EQ(mHost.reruns, 1);

  // Cancelled: the folder, the mount and the working folder stay.
  mHost.choice = "";
  // Counted from here, because start-up and the first choice may have written already.
  const int writes = mHost.writes;
  mFolder.Choose();
  EXPECT_EQ(mFolder.GetAssetPath(), At("other/Assets/"));
  EXPECT_EQ(mHost.writes, writes);
  EXPECT_EQ(fs::current_path(), mRoot / "other" / "Assets");
  EXPECT_TRUE(FileExists("glow.png"));
  EXPECT_EQ(mHost.reruns, 1);
}

TEST_F(GameFolderCommands, ChoosingTheAssetFolderItselfMeansItsGame) {
  const struct {
    const char* chosen;
    const char* assetPath;
    const char* game;
  } kCases[] = {
      {"game/assets", "game/assets/", "game"},
      {"game/assets/", "game/assets/", "game"},
      {"other/Assets", "other/Assets/", "other"},
      {"game", "game/assets/", "game"},
  };
  // The cases share one folder object, so each choice starts from the game the case before left.
  // That is why the last output line is compared and not the whole list. An asset folder as the
  // answer is taken as its parent: other/Assets gives the game other.
  for (const auto& c : kCases) {
    mHost.choice = At(c.chosen);
    mFolder.Choose();
    EXPECT_EQ(mFolder.GetAssetPath(), At(c.assetPath)) << c.chosen;
    EXPECT_EQ(mHost.stored, At(c.assetPath)) << c.chosen;
    EXPECT_EQ(mHost.lines.back(), "Game folder changed to [" + At(c.game) + "]") << c.chosen;
    EXPECT_TRUE(mFolder.IsValid()) << c.chosen;
  }
}

TEST_F(GameFolderCommands, AFileInAnotherGamesAssetFolderMovesToThatGameSpeltAsOnDisk) {
  // The function works on the text of the path; these files do not exist. The name has to be a
  // whole folder name, which rules out assetsx and my-assets, and with two of them the outer one
  // wins: /g/assets/b/assets/a.lua belongs to /g/assets/.
  const std::pair<std::string, std::string> kFiles[] = {
      {"/g/Other/assets/fx/a.lua", "/g/Other/assets/"}, {"/g/x/Assets/a.lua", "/g/x/Assets/"},
      {"/g/assets/b/assets/a.lua", "/g/assets/"},       {"/g/assetsx/a.lua", ""},
      {"/g/my-assets/a.lua", ""},                       {"a.lua", ""}};
  for (const auto& [file, path] : kFiles) EXPECT_EQ(AssetPathOfFile(file), path) << file;

  mHost.stored = At("game/assets/");
  mFolder.StartUp();
  // No folder of this path is called assets, so there is no game to move to: the result is false,
  // and path and layers are left alone.
  EXPECT_FALSE(mFolder.Adopt(At("loose/a.lua")));
  EXPECT_EQ(mFolder.GetAssetPath(), At("game/assets/"));
  EXPECT_EQ(mHost.reruns, 0);
  // A file inside another game switches as a choice does, with setting, working folder, mount and
  // re-run, but without the chooser.
  ASSERT_TRUE(mFolder.Adopt(At("other/Assets/glow.png")));
  EXPECT_EQ(mFolder.GetAssetPath(), At("other/Assets/"));
  EXPECT_EQ(mHost.stored, At("other/Assets/"));
  EXPECT_EQ(fs::current_path(), mRoot / "other" / "Assets");
  EXPECT_TRUE(FileExists("glow.png"));
  EXPECT_EQ(mHost.reruns, 1);
}

TEST_F(GameFolderCommands, AChosenFolderWithoutAssetsIsRefusedAndTheChooserAsksAgain) {
  mHost.stored = At("game/assets/");
  mFolder.StartUp();
  const int writes = mHost.writes;
  // The answer below ends in a slash, which the message leaves out, while the second chooser run
  // starts at the text as it was given, slash included.
  const std::string refusal = "The folder [" + At("nowhere") +
                              "] holds no \"assets\" folder.\n\nPlease select the game folder, the one that holds "
                              "its \"assets\" folder.";
  // Refused, then cancelled: the editor keeps the folder it had.
  mHost.choices = {At("nowhere") + "/", ""};
  mFolder.Choose();
  EXPECT_EQ(mHost.refusals, std::vector<std::string>{refusal});
  EXPECT_EQ(mHost.chooserRuns, 2);
  EXPECT_EQ(mHost.chooserStart, At("nowhere/")) << "it asks again where the user was";
  EXPECT_EQ(mFolder.GetAssetPath(), At("game/assets/"));
  EXPECT_EQ(mHost.writes, writes);
  EXPECT_EQ(mHost.reruns, 0);
  EXPECT_EQ(fs::current_path(), mRoot / "game" / "assets");
  EXPECT_TRUE(FileExists("fx/spark.lua"));

  // Refused, then a game: that one is taken.
  mHost.refusals.clear();
  // One refusal and one acceptance in a single call. The refused folder leads to no re-run of its
  // own, so the count ends at 1.
  mHost.choices = {At("nowhere/a"), At("other")};
  mFolder.Choose();
  EXPECT_EQ(mHost.refusals.size(), 1u);
  EXPECT_EQ(mFolder.GetAssetPath(), At("other/Assets/"));
  EXPECT_EQ(mHost.stored, At("other/Assets/"));
  EXPECT_TRUE(mFolder.IsValid());
  EXPECT_EQ(mHost.reruns, 1);
}

}  // namespace

namespace {

// The built-in effect plays on in the engine after the user moves to another game: its
// texture is still found, so no notice says it is missing.
class GameChangeOnCanvasTest : public PreviewOnCanvasTest {
 protected:
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the process has left the test folder by
    // the time mFolder goes.
    fs::current_path(mStartDir);
    ClearFileMap();
  }
  TTestFolder mFolder;
  // Taken when the fixture is constructed, before a test can change the working folder.
  fs::path mStartDir = fs::current_path();
  TOutputLines mOutput;
  TRecordingHost mHost;
  // Declared after mHost, which it is handed and which has to outlive it.
  TGameFolder mGame{mHost};
};

TEST_F(GameChangeOnCanvasTest, TheBuiltInTextureIsStillFoundAfterAnotherGameIsChosen) {
  // Both asset folders are empty, so the texture can come from nowhere but the registered built-in
  // files.
  fs::create_directories(mFolder.Dir() / "first" / "assets");
  fs::create_directories(mFolder.Dir() / "second" / "assets");
  RegisterBuiltInFiles();
  TTextPage page;
  TEditor editor(mPreview, &page);
  mHost.stored = mFolder.Path("first/assets/");
  mGame.StartUp();
  ASSERT_EQ(editor.GetLayers().LoadLayer(kTestEffectName, false), TLayerList::kLoadedEffect);
  mHost.choice = mFolder.Path("second");
  mGame.Choose();
  // The recording host merely counts the re-runs it is asked for, so the test runs the layers
  // itself, after the new game is in place.
  editor.GetLayers().RerunAll();
  // The loop also passes when nothing was output, so the preview's error text is checked besides.
  for (const std::string& line : mOutput.Get()) EXPECT_EQ(line.find("Texture not found"), std::string::npos) << line;
  EXPECT_EQ(mPreview->GetErrorText(), "No Error");
}

// Layers opened from a folder of the first game hold on to that folder: after a move to
// another game their texture beside them is still found and drawn, and nothing says it
// is missing.
TEST_F(GameChangeOnCanvasTest, ATextureBesideTheLayersIsNotSaidMissingAfterAnotherGameIsChosen) {
  // The picture lies beside the layers in fx9, not at the top of the asset folder. Once the second
  // game is mounted, the layers' own folder is the one place left to find it.
  const fs::path effects = mFolder.Dir() / "first" / "assets" / "fx9";
  fs::create_directories(effects);
  fs::create_directories(mFolder.Dir() / "second" / "assets");
  fs::copy_file(fs::path(KESTRIX_TEMPLATE_DIR) / "softdot.png", effects / "softdot.png");
  const std::string effect = "SetTexture(\"softdot\")\nSetNumParticles(4)\npPosition:Init(dLocus)\n"
                             "function Update(s) CreateParticles(1) end\n";
  for (const char* name : {"a.lua", "b.lua", "c.lua", "d.lua"}) Spill(effects / name, effect);
  TTextPage page;
  TEditor editor(mPreview, &page);
  mHost.stored = mFolder.Path("first/assets/");
  mGame.StartUp();
  // The layers are loaded after StartUp, so they are read while the first game is the current one.
  for (const char* name : {"a.lua", "b.lua", "c.lua", "d.lua"})
    ASSERT_EQ(editor.GetLayers().LoadLayer((effects / name).string(), false), TLayerList::kLoadedEffect) << name;
  // One of them edited and not saved: it runs from its text.
  editor.GetLayers().Get(1).text = "-- edited\n" + effect;
  mHost.choice = mFolder.Path("second");
  mGame.Choose();
  editor.GetLayers().RerunAll();
  for (const std::string& line : mOutput.Get()) EXPECT_EQ(line.find("Texture not"), std::string::npos) << line;
  // The failure text may call front() without a check: it is evaluated only when the expectation
  // fails, and then the list is not empty.
  for (int i = 0; i < mPreview->GetSystemCount(); ++i)
    EXPECT_TRUE(mPreview->GetSystem(i)->GetSystem().GetTextureNotes().empty())
        << i << ": " << mPreview->GetSystem(i)->GetSystem().GetTextureNotes().front().CStr();
}

// Choosing the same game again mounts it again: a picture edited since a layer read it is
// what the layer draws at its next run, as after F5 (the chooser's own re-run aside).
TEST_F(GameChangeOnCanvasTest, ChoosingTheGameAgainReadsAPictureThatChanged) {
  const fs::path assets = mFolder.Dir() / "game" / "assets";
  fs::create_directories(assets / "fx");
  // The two sizes, 8 now and 16 later, tell from the texture's width alone which version of the
  // picture was read.
  WritePng(assets / "glow.png", 8, 8);
  Spill(assets / "fx" / "a.lua", "SetTexture(\"glow\")\nSetNumParticles(4)\npPosition:Init(dLocus)\n"
                                 "function Update(s) CreateParticles(1) end\n");
  TTextPage page;
  TEditor editor(mPreview, &page);
  mHost.stored = mFolder.Path("game/assets/");
  mGame.StartUp();
  ASSERT_EQ(editor.GetLayers().LoadLayer((assets / "fx" / "a.lua").string(), false), TLayerList::kLoadedEffect);
  // Gives the width of the texture the first system draws with, or 0 without a texture or with
  // another kind of renderer. System and renderer are looked up at each call, so nothing is held
  // across the re-run.
  const auto drawn = [&] {
    const auto* renderer = dynamic_cast<const T2dParticleRenderer*>(mPreview->GetSystem(0)->GetSystem().GetRenderer());
    return renderer && renderer->GetTexture() ? renderer->GetTexture()->GetWidth() : 0;
  };
  ASSERT_EQ(drawn(), 8);
  // Saved by an image editor: written beside, renamed over.
  WritePng(assets / "glow.new.png", 16, 16);
  // The rename puts a different file under the old name in one step, so the path stays the same
  // while the contents change.
  fs::rename(assets / "glow.new.png", assets / "glow.png");
  mHost.choice = mFolder.Path("game");
  mGame.Choose();
  // The same game chosen again is not passed over as no change: the host is still asked for a
  // re-run.
  ASSERT_EQ(mHost.reruns, 1);
  editor.GetLayers().RerunSelected(false);
  EXPECT_EQ(drawn(), 16);
}

// A texture the first game held at its top and the second does not is said missing after
// the move, and is no longer drawn: the note says what is drawn.
TEST_F(GameChangeOnCanvasTest, ATextureTheNewGameLacksIsSaidMissingAndNotDrawn) {
  const fs::path effects = mFolder.Dir() / "first" / "assets" / "fx9";
  fs::create_directories(effects);
  fs::create_directories(mFolder.Dir() / "second" / "assets");
  // glow.png lies at the top of the first game, not beside the layer in fx9. After the move
  // neither the layer's folder nor the second game holds it.
  fs::copy_file(fs::path(KESTRIX_TEMPLATE_DIR) / "softdot.png", mFolder.Dir() / "first" / "assets" / "glow.png");
  Spill(effects / "a.lua", "SetTexture(\"glow\")\nSetNumParticles(4)\npPosition:Init(dLocus)\n"
                           "function Update(s) CreateParticles(1) end\n");
  TTextPage page;
  TEditor editor(mPreview, &page);
  mHost.stored = mFolder.Path("first/assets/");
  mGame.StartUp();
  ASSERT_EQ(editor.GetLayers().LoadLayer((effects / "a.lua").string(), false), TLayerList::kLoadedEffect);
  // This pointer is used again after the re-run, so the test relies on the system keeping the same
  // renderer object.
  const auto* renderer = dynamic_cast<const T2dParticleRenderer*>(mPreview->GetSystem(0)->GetSystem().GetRenderer());
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->GetTexture()) << "drawn with glow in the first game";
  mHost.choice = mFolder.Path("second");
  mGame.Choose();
  editor.GetLayers().RerunAll();
  const std::vector<TStr>& notes = mPreview->GetSystem(0)->GetSystem().GetTextureNotes();
  // Has to stop the test on failure, as the next line reads the first note.
  ASSERT_EQ(notes.size(), 1u);
  // rfind with position 0 asks whether the text starts this way. The folders listed after it
  // depend on the temporary path and are not compared.
  EXPECT_EQ(std::string(notes[0].CStr()).rfind("Texture not found: glow (looked in ", 0), 0u) << notes[0].CStr();
  EXPECT_FALSE(renderer->GetTexture()) << "still drawn with the texture said missing";
}

}  // namespace
