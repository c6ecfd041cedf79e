// A pack rebuilt on disk while it is mounted is read again, as it now is, from the next
// open of one of its entries once it reads whole; while it does not, opens fail with the
// reason. However many packs are mounted, each is read, and one that cannot be opened is
// named in the log.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "filetestutil.h"
#include "core/base/log.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/filesource.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

namespace {

// A rewrite moves the file's modification time; one within the clock's tick may not, so
// the test moves it as a later rewrite would.
void MoveRebuildTime(const std::string& path, int seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The whole entry through the engine's open, or "<not opened>".
std::string ReadEntry(const char* name) {
  TFile* f = FileOpen(name, kFileReadBinary);
  if (!f) return "<not opened>";
  std::string out;
  u8 buffer[64];
  for (i32 n; (n = FileRead(f, buffer, sizeof buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer), size_t(n));
  FileClose(f);
  return out;
}

// A source's whole entry, read on any thread, or "<not opened>".
std::string ReadSource(const TFileSource& source) {
  TFile f;
  std::vector<u8> copy;
  if (!OpenFileSource(source, &f, &copy)) return "<not opened>";
  std::string out;
  u8 buffer[64];
  for (i32 n; (n = f.Read(buffer, sizeof buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer), size_t(n));
  return out;
}

// The same through the road of a texture decoded on another thread: found here, read there.
std::string ReadEntryBySource(const char* name) {
  TFileSource source;
  return FindFileSource(name, &source) ? ReadSource(source) : "<not opened>";
}

// The same found in one walk of the name's folder, as a page of a folder's images finds them.
std::string ReadEntryFromFolder(const std::string& folder, const std::string& name, const std::string& realFolder = {}) {
  TFileSource source;
  return TFolderSources::Take(folder, realFolder).Find(name, &source) ? ReadSource(source) : "<not opened>";
}

class PackRemapTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    mPack = Path("assets/game.qop");
    WriteBytes(mPack, BuildPack({{"level.xml", "<level/>"}, {"hero.png", "HERO"}}));
    MountFolder("assets", TStr());
  }
  // Cuts the pack to nothing, as a build script starts its rebuild, and opens an entry
  // while it is cut: the open fails with the reason.
  void CutAndFail() {
    ASSERT_EQ(truncate(mPack.c_str(), 0), 0);
    const size_t logged = LogText().size();
    EXPECT_EQ(ReadEntry("level.xml"), "<not opened>");
    EXPECT_NE(LogText().find("the pack changed on disk (" + mPack + ")", logged), std::string::npos) << LogText();
  }
  std::string mPack;
};

struct TRebuild {
  const char* what;
  std::function<void(const std::string& pack)> write;
  // What each name reads after: the entry, or "<not opened>".
  const char *level, *hero, *added;
};

const TRebuild kRebuilds[] = {
    {"written again as it was",
     [](const std::string& pack) {
       WriteBytes(pack, BuildPack({{"level.xml", "<level/>"}, {"hero.png", "HERO"}}));
     },
     "<level/>", "HERO", "<not opened>"},
    {"written again with its entries moved and changed",
     [](const std::string& pack) {
       WriteBytes(pack, BuildPack({{"hero.png", "HERO, larger now"}, {"level.xml", "<level rooms=\"2\"/>"}}));
     },
     "<level rooms=\"2\"/>", "HERO, larger now", "<not opened>"},
    {"written again with an entry gone and one added",
     [](const std::string& pack) {
       WriteBytes(pack, BuildPack({{"level.xml", "<l/>"}, {"added.txt", "new"}}));
     },
     "<l/>", "<not opened>", "new"},
    {"replaced by a file renamed over it",
     [](const std::string& pack) {
       WriteBytes(pack + ".new", BuildPack({{"level.xml", "<renamed/>"}, {"hero.png", "H"}}));
       ASSERT_EQ(rename((pack + ".new").c_str(), pack.c_str()), 0);
     },
     "<renamed/>", "H", "<not opened>"},
};

TEST_F(PackRemapTest, APackCutAndWrittenWholeAgainIsReadAtTheNextOpen) {
  int turn = 0;
  for (const TRebuild& rebuild : kRebuilds) {
    // Each round starts from the pack as mounted.
    WriteBytes(mPack, BuildPack({{"level.xml", "<level/>"}, {"hero.png", "HERO"}}));
    MoveRebuildTime(mPack, ++turn * 10);
    MountFolder("assets", TStr());
    ASSERT_EQ(ReadEntry("level.xml"), "<level/>") << rebuild.what;
    CutAndFail();
    rebuild.write(mPack);
    MoveRebuildTime(mPack, ++turn * 10);
    const size_t logged = LogText().size();
    EXPECT_EQ(ReadEntry("level.xml"), rebuild.level) << rebuild.what;
    EXPECT_EQ(ReadEntry("hero.png"), rebuild.hero) << rebuild.what;
    EXPECT_EQ(ReadEntryBySource("hero.png"), rebuild.hero) << rebuild.what;
    EXPECT_EQ(ReadEntry("added.txt"), rebuild.added) << rebuild.what;
    const std::string log = LogText().substr(logged);
    EXPECT_EQ(log.find("changed on disk ("), std::string::npos) << rebuild.what << ": " << log;
    EXPECT_NE(log.find("mapped anew"), std::string::npos) << rebuild.what << ": " << log;
    ClearFileMap();
  }
}

// The first open after the change finds it through the texture road as well.
TEST_F(PackRemapTest, AnEntryFoundForAnotherThreadAfterTheRebuildReadsAsThePackNowIs) {
  CutAndFail();
  WriteBytes(mPack, BuildPack({{"hero.png", "HERO, again"}}));
  MoveRebuildTime(mPack, 10);
  EXPECT_EQ(ReadEntryBySource("hero.png"), "HERO, again");
}

// A folder's sources taken in one walk of the name space find each name of the folder as
// its own look-up does (a file, a pack entry, any case), and nothing of a sub-folder or of
// a folder whose name begins alike; a pack rebuilt on disk is mapped anew by the walk.
TEST_F(PackRemapTest, AFolderTakenInOneWalkFindsEachNameAsItsOwnLookUpDoes) {
  for (const char* folder : {"assets/fx", "assets/fx/deep", "assets/fx2"}) ASSERT_EQ(mkdir(Path(folder).c_str(), 0755), 0);
  WriteBytes(Path("assets/fx/Spark.png"), "SPARK");
  WriteBytes(Path("assets/fx/deep/x.png"), "X");
  WriteBytes(Path("assets/fx2/other.png"), "OTHER");
  WriteBytes(Path("assets/more.qop"), BuildPack({{"fx/packed.png", "PACKED"}}));
  MountFolder("assets", TStr());
  const struct {
    const char *folder, *name, *reads;
  } cases[] = {
      {"", "hero.png", "HERO"},          {"", "HERO.PNG", "HERO"},        {"", "level.xml", "<level/>"},
      {"fx", "spark.png", "SPARK"},      {"FX", "Spark.png", "SPARK"},    {"fx", "packed.png", "PACKED"},
      {"fx/deep", "x.png", "X"},         {"fx", "x.png", "<not opened>"}, {"fx", "other.png", "<not opened>"},
      {"", "spark.png", "<not opened>"}, {"fx", "gone.png", "<not opened>"},
  };
  const auto check = [&](const char* when) {
    for (const auto& c : cases) {
      const std::string name = *c.folder ? std::string(c.folder) + "/" + c.name : c.name;
      EXPECT_EQ(ReadEntryFromFolder(c.folder, c.name), c.reads) << when << ": " << name;
      // Its files kept by their names alone, where they lie on disk is known.
      const std::string real = *c.folder ? "assets/" + std::string(c.folder) : std::string("assets");
      EXPECT_EQ(ReadEntryFromFolder(c.folder, c.name, real), c.reads) << when << ", in " << real << ": " << name;
      EXPECT_EQ(ReadEntryFromFolder(c.folder, c.name, real + "/"), c.reads) << when << ", in " << real << "/: " << name;
      EXPECT_EQ(ReadEntryBySource(name.c_str()), c.reads) << when << ": " << name;
    }
  };
  check("as mounted");
  WriteBytes(mPack, BuildPack({{"hero.png", "HERO"}, {"level.xml", "<level/>"}}));  // moved within the pack
  MoveRebuildTime(mPack, 10);
  const size_t logged = LogText().size();
  EXPECT_EQ(ReadEntryFromFolder("", "level.xml"), "<level/>");
  EXPECT_NE(LogText().find("mapped anew", logged), std::string::npos) << LogText();
  check("after the pack was rebuilt");
}

// A pack still being written (its directory whole, the bytes it names not yet there) is
// not taken for whole: opens fail with the reason, and the names stay as they were.
TEST_F(PackRemapTest, APackStillBeingWrittenIsNotReadUntilItIsWhole) {
  CutAndFail();
  const std::string whole = BuildPack({{"level.xml", "<level/>"}, {"hero.png", std::string(4096, 'h')}});
  WriteBytes(mPack, whole.substr(0, whole.size() - 100));
  MoveRebuildTime(mPack, 10);
  const size_t logged = LogText().size();
  EXPECT_EQ(ReadEntry("hero.png"), "<not opened>");
  EXPECT_NE(LogText().find("the pack changed on disk (" + mPack + ")", logged), std::string::npos) << LogText();
  WriteBytes(mPack, whole);
  MoveRebuildTime(mPack, 20);
  EXPECT_EQ(ReadEntry("hero.png"), std::string(4096, 'h'));
}

// An entry open on the pack as it was keeps reading those bytes; the pack's name moves on.
TEST_F(PackRemapTest, AnEntryOpenBeforeAReplacementKeepsTheOldBytes) {
  TFile* old = FileOpen("level.xml", kFileReadBinary);
  ASSERT_NE(old, nullptr);
  WriteBytes(mPack + ".new", BuildPack({{"level.xml", "<new/>"}}));
  ASSERT_EQ(rename((mPack + ".new").c_str(), mPack.c_str()), 0);
  EXPECT_EQ(ReadEntry("level.xml"), "<new/>");
  u8 buffer[16];
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(FileRead(old, buffer, sizeof buffer))), "<level/>");
  FileClose(old);
}

// A name another pack mounted later took stays that pack's when the first is rebuilt.
TEST_F(PackRemapTest, ARebuiltPackTakesNoNameFromALaterPack) {
  WriteBytes(Path("assets/later.qop"), BuildPack({{"hero.png", "LATER"}}));
  MountFolder("assets", TStr());
  ASSERT_EQ(ReadEntry("hero.png"), "LATER");
  CutAndFail();
  WriteBytes(mPack, BuildPack({{"level.xml", "<again/>"}, {"hero.png", "EARLIER"}}));
  MoveRebuildTime(mPack, 10);
  EXPECT_EQ(ReadEntry("level.xml"), "<again/>");
  EXPECT_EQ(ReadEntry("hero.png"), "LATER");
}

// A pack mounted while it was being written (cut to nothing: not mapped; or as far as its
// first entry: mapped with a directory naming only that one) reads whole after a second
// look at its folder once it is whole, and only then.
TEST_F(PackRemapTest, APackMountedHalfWrittenReadsWholeAfterASecondLook) {
  const std::string whole = BuildPack({{"first.txt", "FIRST"}, {"second.txt", std::string(300, 's')}});
  const struct {
    const char* what;
    std::string atMount;
    const char* first;  // what first.txt reads before the second look
  } kCuts[] = {{"cut to nothing", "", "<not opened>"},
               {"written as far as its first entry", whole.substr(0, whole.size() - 300), "FIRST"}};
  int turn = 0;
  for (const auto& cut : kCuts) {
    const std::string folder = Path(std::string("half") + std::to_string(turn));
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const std::string pack = folder + "/data.qop";
    WriteBytes(pack, cut.atMount);
    MountFolder(folder.c_str(), ".");
    EXPECT_EQ(ReadEntry("first.txt"), cut.first) << cut.what;
    EXPECT_EQ(ReadEntry("second.txt"), "<not opened>") << cut.what;
    // Looked at again while it is still as it was: nothing changes.
    RefreshPacks({folder.c_str()});
    EXPECT_EQ(ReadEntry("second.txt"), "<not opened>") << cut.what;
    WriteBytes(pack, whole);
    MoveRebuildTime(pack, ++turn * 10);
    RefreshPacks({folder.c_str()});
    // The name the pack lacked first: an open of one it had would map it anew by itself.
    EXPECT_EQ(ReadEntry("second.txt"), std::string(300, 's')) << cut.what;
    EXPECT_EQ(ReadEntry("first.txt"), "FIRST") << cut.what;
    // A third look maps nothing again.
    const size_t packs = gPackFiles.size();
    RefreshPacks({folder.c_str()});
    EXPECT_EQ(gPackFiles.size(), packs) << cut.what;
    ClearFileMap();
  }
}

// A build script writes a whole copy beside the pack and renames it over the pack. A
// second look while the copy existed mounted it too (every file with ".qop" in its name is
// a pack); once it is renamed away, its names lead to the pack that holds them now, even
// after that pack is written again in place while it is read, at the next open as at the
// next second look.
TEST_F(PackRemapTest, ACopyRenamedOverThePackLeavesItsNamesToThePack) {
  int turn = 0;
  for (const bool secondLook : {false, true}) {
    const char* road = secondLook ? "a second look" : "an open";
    const std::string folder = Path("build" + std::to_string(turn));
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const std::string pack = folder + "/rp.qop";
    WriteBytes(pack, BuildPack({{"a.txt", "A1"}, {"b.txt", "B1"}}));
    MountFolder(folder.c_str(), ".");
    ASSERT_EQ(ReadEntry("a.txt"), "A1") << road;
    WriteBytes(pack + ".tmp", BuildPack({{"a.txt", "A2"}, {"b.txt", "B2"}}));
    RefreshPacks({folder.c_str()});
    ASSERT_EQ(ReadEntry("a.txt"), "A2") << road;
    // A layer reads an entry as the copy is renamed over the pack, and the pack is then
    // written again in place: the read meets the pack cut short.
    TFile* reading = FileOpen("a.txt", kFileReadBinary);
    ASSERT_NE(reading, nullptr) << road;
    ASSERT_EQ(rename((pack + ".tmp").c_str(), pack.c_str()), 0);
    ASSERT_EQ(truncate(pack.c_str(), 0), 0);
    u8 byte = 0;
    EXPECT_NE(FileRead(reading, &byte, 1), 1) << road;
    FileClose(reading);
    WriteBytes(pack, BuildPack({{"a.txt", "A3"}, {"b.txt", "B3"}}));
    MoveRebuildTime(pack, ++turn * 10);
    const size_t logged = LogText().size();
    if (secondLook) {
      RefreshPacks({folder.c_str()});
      EXPECT_EQ(std::string(GetFileSource("b.txt").CStr()), "::" + pack) << road;
    }
    EXPECT_EQ(ReadEntry("a.txt"), "A3") << road;
    EXPECT_EQ(ReadEntry("b.txt"), "B3") << road;
    EXPECT_EQ(ReadEntryBySource("b.txt"), "B3") << road;
    EXPECT_EQ(std::string(GetFileSource("a.txt").CStr()), "::" + pack) << road;
    EXPECT_EQ(LogText().find("rp.qop.tmp)", logged), std::string::npos) << road << ": " << LogText().substr(logged);
    ClearFileMap();
  }
}

// A pack deleted from disk holds no name: a name another pack also holds leads there (the
// later pack first), one no other pack holds reads as missing.
TEST_F(PackRemapTest, ThePackOfADeletedPackFileHoldsNoName) {
  WriteBytes(Path("assets/middle.qop"), BuildPack({{"hero.png", "MIDDLE"}}));
  WriteBytes(Path("assets/zlast.qop"), BuildPack({{"hero.png", "LAST"}, {"only.txt", "ONLY"}}));
  MountFolder("assets", TStr());
  ASSERT_EQ(ReadEntry("hero.png"), "LAST");
  ASSERT_EQ(ReadEntry("only.txt"), "ONLY");
  ASSERT_EQ(unlink(Path("assets/zlast.qop").c_str()), 0);
  EXPECT_EQ(ReadEntry("only.txt"), "<not opened>");
  EXPECT_FALSE(FileExists("only.txt"));
  EXPECT_EQ(ReadEntry("hero.png"), "MIDDLE");
  EXPECT_EQ(ReadEntry("level.xml"), "<level/>");
  // Looked at again: nothing changes, and nothing is looked for again.
  RefreshPacks({"assets"});
  EXPECT_EQ(ReadEntry("hero.png"), "MIDDLE");
  EXPECT_EQ(LogText().find("is gone from disk"), LogText().rfind("is gone from disk")) << LogText();
}

struct TRefusedVersion {
  const char* what;
  std::function<std::string(const std::string& whole)> bytes;
  const char* reason;  // in the log, once
};

const TRefusedVersion kRefusedVersions[] = {
    {"an entry without a name",
     [](const std::string&) { return BuildPack({{"level.xml", "<l/>"}, {"", "nameless"}}); },
     "entry 1 has no name"},
    {"an entry outside the pack",
     [](const std::string&) {
       return BuildPack({{"level.xml", "<l/>"}, {"hero.png", "H", 1 << 20, 1}});
     },
     "entry 'hero.png' (offset 1048576, size 1) lies outside the pack"},
    {"still being written",
     [](const std::string& whole) { return whole.substr(0, whole.size() - 100); },
     "lies outside the pack"},
    {"sized first, not yet filled",
     [](const std::string& whole) { return std::string(whole.size(), '\0'); },
     "it does not begin as a pack"},
};

// A new version of a pack that cannot be taken is refused once, with its reason: opens of
// its names, and second looks, neither map nor read it again until the file changes again.
TEST_F(PackRemapTest, ARefusedVersionIsNotReadAgainUntilTheFileChanges) {
  const std::string whole = BuildPack({{"level.xml", "<level/>"}, {"hero.png", std::string(4096, 'h')}});
  int turn = 0;
  for (const TRefusedVersion& version : kRefusedVersions) {
    const size_t logged = LogText().size();
    WriteBytes(mPack, version.bytes(whole));
    MoveRebuildTime(mPack, ++turn * 10);
    const u64 mappings = PackMappingsOnThisThread();
    EXPECT_EQ(ReadEntry("level.xml"), "<not opened>") << version.what;
    EXPECT_EQ(PackMappingsOnThisThread(), mappings + 1) << version.what << ": mapped once to be read";
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(ReadEntry("level.xml"), "<not opened>") << version.what;
      EXPECT_EQ(ReadEntry("hero.png"), "<not opened>") << version.what;
      RefreshPacks({"assets"});
    }
    EXPECT_EQ(PackMappingsOnThisThread(), mappings + 1) << version.what << ": never mapped again";
    const std::string log = LogText().substr(logged);
    const size_t said = log.find("new version is not taken (");
    EXPECT_NE(said, std::string::npos) << version.what << ": " << log;
    EXPECT_EQ(said, log.rfind("new version is not taken (")) << version.what << ": said once: " << log;
    EXPECT_NE(log.find(version.reason), std::string::npos) << version.what << ": " << log;
    EXPECT_NE(log.find("the pack changed on disk (" + mPack + ")"), std::string::npos) << version.what << ": " << log;
    // Written whole: read again at the next open.
    WriteBytes(mPack, whole);
    MoveRebuildTime(mPack, ++turn * 10);
    EXPECT_EQ(ReadEntry("hero.png"), std::string(4096, 'h')) << version.what;
    EXPECT_EQ(ReadEntry("level.xml"), "<level/>") << version.what;
  }
}

// The same version with only its time moved is another version: read once more.
TEST_F(PackRemapTest, ARefusedVersionWhoseTimeMovesIsReadOnceMore) {
  WriteBytes(mPack, BuildPack({{"level.xml", "<l/>"}, {"", "nameless"}}));
  MoveRebuildTime(mPack, 10);
  EXPECT_EQ(ReadEntry("level.xml"), "<not opened>");
  const u64 mappings = PackMappingsOnThisThread();
  MoveRebuildTime(mPack, 20);
  EXPECT_EQ(ReadEntry("level.xml"), "<not opened>");
  EXPECT_EQ(ReadEntry("level.xml"), "<not opened>");
  EXPECT_EQ(PackMappingsOnThisThread(), mappings + 1);
}

// However its folder is spelled ("assets/", "assets//", a sub-folder of "assets/"), a
// pack is one pack, known and shown by one name.
TEST_F(PackRemapTest, APackIsNamedOneWayHoweverItsFolderIsSpelled) {
  ASSERT_EQ(mkdir(Path("assets/sub").c_str(), 0777), 0);
  WriteBytes(Path("assets/sub/deep.qop"), BuildPack({{"deep.txt", "DEEP"}}));
  const size_t packs = gPackFiles.size();
  MountFolder("assets/", ".");
  RefreshPacks({"assets//", "assets/sub/"});
  EXPECT_EQ(gPackFiles.size(), packs + 1);  // the sub-folder's pack only
  EXPECT_EQ(std::string(GetFileSource("hero.png").CStr()), "::assets/game.qop");
  EXPECT_EQ(std::string(GetFileSource("deep.txt").CStr()), "::assets/sub/deep.qop");
  EXPECT_EQ(ReadEntry("deep.txt"), "DEEP");
}

// Packs hold no descriptor once mapped: more packs than a process may have descriptors
// are each read (in a child, under the usual limit of 1,024).
TEST_F(PackRemapTest, MorePacksThanDescriptorsAreAllRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto mountAndRead = [&] {
    constexpr int kPacks = 1100;
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    mkdir(Path("many").c_str(), 0777);
    for (int i = 0; i < kPacks; ++i) {
      const std::string name = TStr::Format("p%04d", i).CStr();
      WriteBytes(Path("many/" + name + ".qop"), BuildPack({{name + ".txt", "from " + name}}));
    }
    MountFolder(Path("many").c_str(), ".");
    int read = 0;
    for (int i = 0; i < kPacks; ++i) {
      const std::string name = TStr::Format("p%04d", i).CStr();
      if (ReadEntry((name + ".txt").c_str()) == "from " + name)
        ++read;
      else
        fprintf(stderr, "%s not read\n", name.c_str());
    }
    fprintf(stderr, "%d of %d packs read\n", read, kPacks);
    _exit(read == kPacks ? 0 : 1);
  };
  EXPECT_EXIT(mountAndRead(), ::testing::ExitedWithCode(0), "1100 of 1100 packs read");
}

// With no descriptor left, each pack that cannot be opened is named in the log all the
// same (which opens its file for each line).
TEST_F(PackRemapTest, EachPackThatCannotBeOpenedForWantOfDescriptorsIsNamedInTheLog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto mountWithNoDescriptorLeft = [&] {
    mkdir(Path("few").c_str(), 0777);
    const char* kNames[] = {"a.qop", "b.qop", "c.qop"};
    for (const char* name : kNames) WriteBytes(Path("few/") + name, BuildPack({{name, "x"}}));
    const rlimit limit{256, 256};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    // Every descriptor taken.
    std::vector<int> taken;
    for (int fd; (fd = dup(2)) >= 0;) taken.push_back(fd);
    for (const char* name : kNames) OpenPackFile(gFileMap, ("::" + Path("few/") + name).c_str());
    for (int fd : taken) close(fd);
    const std::string log = LogText();
    int named = 0;
    for (const char* name : kNames)
      if (log.find("Failed to open flat file ::" + Path("few/") + name + ": Too many open files") != std::string::npos)
        ++named;
    fprintf(stderr, "%d of 3 named (%zu descriptors taken)\n%s", named, taken.size(), log.c_str());
    _exit(named == 3 ? 0 : 1);
  };
  EXPECT_EXIT(mountWithNoDescriptorLeft(), ::testing::ExitedWithCode(0), "3 of 3 named");
}

}  // namespace
