// The file name space: resolution rules, aliases, mounting, hidden names, iteration.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/filesystemstart.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

namespace {

// Checks how a file name becomes the place its bytes are read from. Mounting a folder enters its
// files in gFileMap under lower-case keys, and ResolvePath turns a name into a spec: a plain path
// for a disk file, one beginning with "@" for a pack entry or with "&" for a memory block. Alias
// names such as "user:" and real paths behind "::" can also resolve without having been mounted.
// Hidden names are left out while mounting, so a changed list takes effect only with a new mount.
// The map, the hidden names and the settings are globals, so each test builds on the state the
// fixture prepares.
class TFileMapTest : public TFileTest {
 protected:
  void SetUp() override {
    // Must run first: the folders below are made inside the "assets" folder that the base fixture
    // prepares.
    TFileTest::SetUp();
    mkdir(Path("assets/sprites").c_str(), 0777);
    mkdir(Path("assets/fonts").c_str(), 0777);
    mkdir(Path("assets/fonts/old").c_str(), 0777);
    mkdir(Path("assets/.svn").c_str(), 0777);
    WriteBytes(Path("assets/sprites/Hero.PNG"), "hero");
    WriteBytes(Path("assets/fonts/a.mvc"), "a");
    WriteBytes(Path("assets/fonts/b.mvc"), "b");
    WriteBytes(Path("assets/fonts/old/c.mvc"), "c");
    WriteBytes(Path("assets/.svn/entries"), "x");
    WriteBytes(Path("assets/top.txt"), "top");
  }
  // An empty result means the name did not resolve. For aliases, true asks as a reader does, so an
  // unrecorded file must exist; false asks as a writer does, and it need not.
  std::string Spec(const char* name, bool checkHidden = true) {
    return ResolvePath(name, checkHidden).CStr();
  }
};

TEST_F(TFileMapTest, NamesResolveIgnoringCaseAndTheAssetsPrefix) {
  MountFolder("assets", TStr());
  std::string expected = "assets/sprites/Hero.PNG";  // the real path keeps its case
  for (const char* name : {"sprites/hero.png", "Sprites/Hero.PNG", "ASSETS/Sprites/hero.png",
                           "assets\\sprites/hero.png"})
    EXPECT_EQ(Spec(name), expected) << name;
  // A backslash is accepted right after the "assets" prefix but not further in, where the key
  // holds a slash.
  EXPECT_EQ(Spec("sprites\\hero.png"), "") << "separators are not converted";
  EXPECT_EQ(Spec(".svn/entries"), "") << ".svn folders are not mounted";
}

TEST_F(TFileMapTest, MountingWithTheDotPrefixGivesKeysRelativeToTheFolder) {
  // With "." the mounted folder vanishes from the keys: "assets/fonts/a.mvc" is entered as
  // "a.mvc".
  MountFolder(Path("assets/fonts").c_str(), ".");
  EXPECT_EQ(Spec("a.mvc"), Path("assets/fonts/a.mvc"));
  EXPECT_EQ(Spec("old/c.mvc"), Path("assets/fonts/old/c.mvc"));
}

TEST_F(TFileMapTest, MountingWithAnAliasPrefixGivesAliasKeys) {
  mkdir(Path("user/save").c_str(), 0777);
  WriteBytes(Path("user/save/Slot1.dat"), "s");
  MountFolder(gUserDataDir, "user:");
  // Looks into the map itself, since ResolvePath would find an existing "user:" file on disk even
  // if the mount had entered nothing.
  EXPECT_EQ(gFileMap.count("user:save/slot1.dat"), 1u);
}

TEST_F(TFileMapTest, ALooseFileWinsOverAPackEntryOfTheSameName) {
  WriteBytes(Path("assets/p.qop"), BuildPack({{"top.txt", "packed"}, {"only.txt", "p"}}));
  MountFolder("assets", TStr());
  EXPECT_EQ(Spec("top.txt"), "assets/top.txt");
  // The "@" shows that the entry found is in the pack; the pack's "top.txt" had to give way to the
  // loose file.
  EXPECT_EQ(Spec("only.txt").substr(0, 1), "@");
  EXPECT_EQ(GetFileSource("top.txt"), TStr("filesystem"));
  EXPECT_EQ(GetFileSource("only.txt"), TStr("::assets/p.qop"));
}

TEST_F(TFileMapTest, UserAliasNeedsTheFileForReadingButNotForWriting) {
  EXPECT_EQ(Spec("user:save.dat", true), "");
  std::string written = Spec("user:save.dat", false);
  // No file has been made at this path. Resolving for writing records the name all the same, so a
  // later resolve for reading succeeds with nothing on disk, and the open may still fail.
  EXPECT_EQ(written, Path("user/save.dat"));
  // Recorded: a later read resolves without the access check.
  EXPECT_EQ(Spec("user:save.dat", true), written);
  WriteBytes(Path("common/c.txt"), "c");
  WriteBytes(Path("desktop/d.txt"), "d");
  EXPECT_EQ(Spec("common:c.txt"), Path("common/c.txt"));
  EXPECT_EQ(Spec("DESKTOP:d.txt"), Path("desktop/d.txt"));
}

TEST_F(TFileMapTest, AliasNamesWithParentSegmentsNeverResolve) {
  WriteBytes(Path("secret.txt"), "s");
  // The names climb directly, after a folder, with backslashes, with a bare ".." and with both
  // separators mixed, so segments must be split at either one.
  for (const char* name : {"user:../secret.txt", "user:a/../../secret.txt", "common:..\\secret.txt",
                           "desktop:..", "user:x/..\\..\\secret.txt"}) {
    EXPECT_EQ(Spec(name, false), "") << name;
    EXPECT_EQ(Spec(name, true), "") << name;
  }
  // Tried for writing as well, because an open that got through would empty or change the file
  // outside the user folder.
  EXPECT_EQ(FileOpen("user:../secret.txt", 2), nullptr);
  EXPECT_EQ(ReadBytes(Path("secret.txt")), "s");
  EXPECT_NE(Spec("user:..name.txt", false), "") << "only whole \"..\" segments are refused";
}

TEST_F(TFileMapTest, RealPathsResolveOnlyWhenTheFileExists) {
  std::string real = Path("assets/top.txt");
  EXPECT_EQ(Spec(("::" + real).c_str()), real);
  EXPECT_EQ(Spec(("::" + Path("assets/none.txt")).c_str()), "");
}

// The map is asked first: a "::" name entered in it (a memory block, a pack entry, a path
// recorded there) resolves to its entry even when the disk has a file by that path too.
TEST_F(TFileMapTest, ARealPathNameInTheMapResolvesThroughTheMapFirst) {
  const std::string real = Path("assets/top.txt");
  std::string key = "::" + real;
  for (char& c : key) c = char(tolower(c));
  static const char kBlock[] = "block";
  RegisterMemoryFile(key.c_str(), kBlock, 5);
  EXPECT_EQ(Spec(("::" + real).c_str()).substr(0, 1), "&") << real;
  TFile* f = FileOpen(("::" + real).c_str(), 0);
  ASSERT_NE(f, nullptr);
  u8 buf[8];
  EXPECT_EQ(FileRead(f, buf, 8), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "block");
  FileClose(f);
  // A null block takes the entry out, after which the same name falls through to the file on disk.
  RegisterMemoryFile(key.c_str(), nullptr, 0);
  EXPECT_EQ(Spec(("::" + real).c_str()), real) << "without the entry, the disk";
}

TEST_F(TFileMapTest, RealPathsBeginningWithAmpersandOrAtAreNeverTakenForMemoryOrPack) {
  // These disk files have names shaped like the specs of a pack entry and a memory block. The "::"
  // in front must keep them from being read as such.
  WriteBytes(Path("@0:0,4"), "real");
  WriteBytes(Path("&1,4"), "file");
  WriteBytes(Path("assets/p.qop"), BuildPack({{"x", "pack"}}));
  MountFolder("assets", TStr());
  for (const char* name : {"::@0:0,4", "::&1,4"}) {
    TFile* f = FileOpen(name, 0);
    ASSERT_NE(f, nullptr) << name;
    // The source has to be asked: the pack's entry is 4 bytes long as well, so the length read
    // below could not tell the two apart.
    EXPECT_EQ(GetFileSource(name), TStr("filesystem")) << name;
    u8 buf[8];
    EXPECT_EQ(FileRead(f, buf, 8), 4) << name;
    FileClose(f);
  }
  // Files mounted from a folder whose relative name begins with "@".
  mkdir(Path("@0:0,2").c_str(), 0777);
  WriteBytes(Path("@0:0,2/x.txt"), "loose");
  // The folder is given as a relative path, so the paths of its files begin with "@" themselves.
  // The 5 bytes of "loose" tell the file from the 4 of the pack entry.
  MountFolder("@0:0,2", ".");
  EXPECT_EQ(GetFileSource("x.txt"), TStr("filesystem"));
  TFile* f = FileOpen("x.txt", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Length(), 5);
  FileClose(f);
}

// A mount enters each real folder once, however many links reach it: a link back to the
// folder or above it, or a second way to a folder, is skipped and said once (not again at a
// remount); a link to a folder outside is followed. A folder beside its link is entered by
// its own name.
TEST_F(TFileMapTest, AMountEntersEachRealFolderOnceHoweverManyLinksReachIt) {
  mkdir(Path("outside").c_str(), 0777);
  WriteBytes(Path("outside/far.txt"), "far");
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("assets/far").c_str()), 0);
  ASSERT_EQ(symlink("fonts", Path("assets/latest").c_str()), 0);
  mkdir(Path("assets/loop").c_str(), 0777);
  ASSERT_EQ(symlink("..", Path("assets/loop/up").c_str()), 0);
  const auto names = [] {
    std::set<std::string> keys;
    for (const auto& [key, spec] : gFileMap) keys.insert(key.CStr());
    return keys;
  };
  // "far" is there because its link leads outside the mounted folder. Nothing appears under
  // "latest" or "loop/up", whose targets are entered by their own names.
  const std::set<std::string> once = {"far/far.txt", "fonts/a.mvc", "fonts/b.mvc", "fonts/old/c.mvc",
                                      "sprites/hero.png", "top.txt"};
  MountFolder("assets", TStr());
  ASSERT_EQ(names(), once) << "one link back and a second way to a folder";
  // Taking the notes also empties them, so each later call shows just what has been said since.
  std::vector<std::string> notes = TakeMountNotes();
  EXPECT_EQ(notes.size(), 2u);
  for (const char* skipped : {"assets/latest", "assets/loop/up"})
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [&](const std::string& n) { return n.find(std::string("Mounting ") + skipped + ":") == 0; }),
              1)
        << skipped;
  // Two links to the folder itself: without the rule 2^33 folders.
  for (const char* name : {"current", "latest2"})
    ASSERT_EQ(symlink(".", Path(std::string("assets/") + name).c_str()), 0);
  RemountFileSystem();
  EXPECT_EQ(names(), once) << "two links to the folder itself";
  notes = TakeMountNotes();
  EXPECT_EQ(notes.size(), 2u) << "the new links said, the old ones not again";
  RemountFileSystem();
  EXPECT_TRUE(TakeMountNotes().empty()) << "said once";
  // The rule holds within one mount: "fonts" was entered by the first, and this one may enter it
  // again under other keys.
  MountFolder(Path("assets/fonts").c_str(), "fonts:");
  EXPECT_EQ(Spec("fonts:old/c.mvc"), Path("assets/fonts/old/c.mvc")) << "another mount enters it again";
}

TEST_F(TFileMapTest, AHiddenListFileKeepsNamesAndFoldersOutOfTheMap) {
  // A folder's name hides all that lies below it. Case is ignored, and CR LF separates names as a
  // space does.
  WriteBytes(Path("final.txt"), "Sprites\r\nfonts/b.mvc");
  // Reads the list before it mounts, so the hidden files never get into the map.
  InitFileSystem();
  EXPECT_EQ(Spec("sprites/hero.png"), "");
  EXPECT_EQ(Spec("fonts/b.mvc"), "");
  EXPECT_NE(Spec("fonts/a.mvc"), "");
  EXPECT_FALSE(IsNotHidden("sprites"));
}

TEST_F(TFileMapTest, TheVostralListReplacesTheFinalList) {
  WriteBytes(Path("final.txt"), "top.txt");
  WriteBytes(Path("vostral.txt"), "fonts/a.mvc");
  // Has to be set before InitFileSystem, which picks the list. "top.txt" stays visible, so the two
  // lists are not added together.
  gVostralMode = 1;
  InitFileSystem();
  EXPECT_NE(Spec("top.txt"), "");
  EXPECT_EQ(Spec("fonts/a.mvc"), "");
}

TEST_F(TFileMapTest, AnOversizedHiddenListIsIgnored) {
  // The name stands at the very start, so a list merely cut at a size limit would still hide it.
  // The whole file has to be dropped.
  WriteBytes(Path("final.txt"), "top.txt " + std::string(100000, ' '));
  InitFileSystem();
  EXPECT_NE(Spec("top.txt"), "");
}

TEST_F(TFileMapTest, ParseHiddenNamesHandlesTokensInOrder) {
  // "-*" throws out what came before it, so "a.png" goes and "B.png", read afterwards, stays in
  // lower case. The result is true for this text and false for the two below, which hold no "-*".
  EXPECT_TRUE(ParseHiddenNames("a.png -* B.png", true));
  EXPECT_EQ(gHiddenFiles, (std::set<TStr>{"b.png"}));
  EXPECT_FALSE(ParseHiddenNames("\tc.png\nd.png ", true));
  // With false the name is to be shown, not hidden: "b.png", entered by the first call, is gone
  // from the set at the end.
  EXPECT_FALSE(ParseHiddenNames("b.png", false));
  EXPECT_EQ(gHiddenFiles, (std::set<TStr>{"c.png", "d.png"}));
}

TEST_F(TFileMapTest, ApplyHiddenNamesRemountsWithoutTheHiddenNames) {
  InitFileSystem();
  EXPECT_NE(Spec("top.txt"), "");
  ApplyHiddenNames("top.txt", true);
  EXPECT_EQ(Spec("top.txt"), "");
  // Empties the list and mounts again, which brings "top.txt" back without another InitFileSystem.
  ApplyHiddenNames("-*", true);
  EXPECT_NE(Spec("top.txt"), "");
}

TEST_F(TFileMapTest, InitFileSystemRunsTheStartHookAndSkipsDataFoldersWhenEmbedded) {
  // Static, so that the hook can set it without a capture. It keeps its value between runs in one
  // process and is therefore reset on the next line.
  static bool hookRan;
  hookRan = false;
  SetFileSystemStartHook([] { hookRan = true; });
  WriteBytes(Path("user/u.dat"), "u");
  // With this setting InitFileSystem leaves the user folder unmounted, though "u.dat" exists.
  gSettings["activex"] = "1";
  InitFileSystem();
  EXPECT_TRUE(hookRan);
  EXPECT_EQ(gFileMap.count("user:u.dat"), 0u);
  gSettings.clear();
  // Starts the second run from an empty map, so the entry found afterwards can only come from that
  // run.
  ClearFileMap();
  InitFileSystem();
  EXPECT_EQ(gFileMap.count("user:u.dat"), 1u);
  // Reset so that only the remount below can turn it true again.
  hookRan = false;
  ApplyHiddenNames("u.dat", true);
  EXPECT_TRUE(hookRan) << "a remount registers the built-in files again";
}

TEST_F(TFileMapTest, FindNextVirtualFileStepsThroughOneFolder) {
  MountFolder("assets", TStr());
  std::vector<std::string> flat, deep;
  // Carries the walk's place: empty starts it, and each call replaces it with the next match.
  // Changing it between calls would move the walk.
  TStr name;
  while (FindNextVirtualFile("Fonts/", &name, false)) flat.push_back(name.CStr());
  // Emptied again so that the second walk starts at the beginning.
  name = TStr();
  while (FindNextVirtualFile("fonts/", &name, true)) deep.push_back(name.CStr());
  EXPECT_EQ(flat, (std::vector<std::string>{"fonts/a.mvc", "fonts/b.mvc"}));
  EXPECT_EQ(deep, (std::vector<std::string>{"fonts/a.mvc", "fonts/b.mvc", "fonts/old/c.mvc"}));
  name = TStr();
  // The "fonts/" and "sprites/" keys sort before "top.txt" but lie in folders, so a flat walk of
  // the top level passes over them.
  ASSERT_TRUE(FindNextVirtualFile("", &name, false));
  EXPECT_STREQ(name.CStr(), "top.txt") << "top-level names only";
}

TEST_F(TFileMapTest, FileDeleteIsAllowedOnlyInTheDataFoldersAndForMemoryBlocks) {
  WriteBytes(Path("assets/p.qop"), BuildPack({{"packed.txt", "p"}}));
  MountFolder("assets", TStr());
  static const char kBlock[] = "m";
  RegisterMemoryFile("Mem.txt", kBlock, 1);
  WriteBytes(Path("user/old.sav"), "o");
  EXPECT_FALSE(FileDelete("packed.txt"));
  EXPECT_FALSE(FileDelete("top.txt"));
  EXPECT_TRUE(PathExists(Path("assets/top.txt")));
  EXPECT_FALSE(FileDelete("nothing.txt"));
  // There is no disk file here; deleting a memory block just takes its name out of the map.
  EXPECT_TRUE(FileDelete("mem.txt"));
  EXPECT_FALSE(FileExists("mem.txt"));
  EXPECT_TRUE(FileDelete("user:old.sav"));
  EXPECT_FALSE(PathExists(Path("user/old.sav")));
  // Recorded alias names resolve without a look at the disk, so an entry left behind could make
  // the deleted file seem present.
  EXPECT_FALSE(FileExists("user:old.sav"));
}

TEST_F(TFileMapTest, MemoryBlocksRegisterAndUnregisterByLowerCaseName) {
  static const char kBlock[] = "abc";
  RegisterMemoryFile("Built/In.TXT", kBlock, 3);
  EXPECT_EQ(GetFileSource("built/in.txt"), TStr("memoryfile"));
  TFile* f = FileOpen("BUILT/in.txt", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Length(), 3);
  FileClose(f);
  // Three spellings of one name are used to register, open and unregister, and all must reach the
  // same key. The null block is what removes it.
  RegisterMemoryFile("built/IN.txt", nullptr, 0);
  EXPECT_FALSE(FileExists("built/in.txt"));
}

}  // namespace
