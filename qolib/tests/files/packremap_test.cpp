// A pack rebuilt on disk while it is mounted: between two mounts its names stay where the
// mount put them (an entry of a pack written over in place fails with the reason; one
// renamed over or deleted reads the bytes mounted); a mount again (RemountFileSystem)
// reads every pack as it now is, as a start would. However many packs are mounted, each is
// read, and one that cannot be opened is named in the log.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "filetestutil.h"
#include "core/base/log.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/filesource.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

namespace {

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
  // What each name reads after the remount: the entry, or "<not opened>".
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

// Cut in place and written again: until the next mount every open fails with the reason
// (the mapping is the pack as it was, and no open maps it anew); a remount reads it as it
// now is, by every road.
TEST_F(PackRemapTest, APackCutAndWrittenWholeAgainIsReadAsItNowIsAfterARemount) {
  int turn = 0;
  for (const TRebuild& rebuild : kRebuilds) {
    // Each round starts from the pack as mounted.
    WriteBytes(mPack, BuildPack({{"level.xml", "<level/>"}, {"hero.png", "HERO"}}));
    MoveRebuildTime(mPack, ++turn * 10);
    RemountFileSystem();
    ASSERT_EQ(ReadEntry("level.xml"), "<level/>") << rebuild.what;
    CutAndFail();
    rebuild.write(mPack);
    MoveRebuildTime(mPack, ++turn * 10);
    const u64 mappings = PackMappingsOnThisThread();
    EXPECT_EQ(ReadEntry("hero.png"), "<not opened>") << rebuild.what;
    EXPECT_EQ(ReadEntryBySource("hero.png"), "<not opened>") << rebuild.what;
    EXPECT_EQ(ReadEntry("added.txt"), "<not opened>") << rebuild.what;
    EXPECT_EQ(PackMappingsOnThisThread(), mappings) << rebuild.what << ": an open maps nothing";
    RemountFileSystem();
    EXPECT_EQ(ReadEntry("level.xml"), rebuild.level) << rebuild.what;
    EXPECT_EQ(ReadEntry("hero.png"), rebuild.hero) << rebuild.what;
    EXPECT_EQ(ReadEntryBySource("hero.png"), rebuild.hero) << rebuild.what;
    EXPECT_EQ(ReadEntryFromFolder("", "hero.png"), rebuild.hero) << rebuild.what;
    EXPECT_EQ(ReadEntry("added.txt"), rebuild.added) << rebuild.what;
  }
}

// A folder's sources taken in one walk of the name space find each name of the folder as
// its own look-up does (a file, a pack entry, any case), and nothing of a sub-folder or of
// a folder whose name begins alike; after a pack is rebuilt, as the remount entered it.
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
  EXPECT_EQ(ReadEntryFromFolder("", "level.xml"), "<not opened>") << "the walk maps nothing anew";
  RemountFileSystem();
  check("after the pack was rebuilt");
}

// A pack mounted while it was being written (its directory whole, the bytes of its last
// entry not yet there) lacks that entry, said once with the reason; the rest is mounted.
// Written whole, the next mount takes all of it.
TEST_F(PackRemapTest, APackMountedWhileBeingWrittenLacksOnlyWhatIsNotYetThere) {
  const std::string whole = BuildPack({{"level.xml", "<level/>"}, {"hero.png", std::string(4096, 'h')}});
  WriteBytes(mPack, whole.substr(0, whole.size() - 100));
  MoveRebuildTime(mPack, 10);
  const size_t logged = LogText().size();
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("hero.png"), "<not opened>");
  EXPECT_EQ(ReadEntry("level.xml"), "<level/>");
  const std::vector<std::string> notes = TakeMountNotes();
  ASSERT_EQ(notes.size(), 1u) << LogText();
  EXPECT_NE(notes[0].find("entry 'hero.png'"), std::string::npos) << notes[0];
  EXPECT_NE(LogText().find("lies outside the pack", logged), std::string::npos) << LogText();
  WriteBytes(mPack, whole);
  MoveRebuildTime(mPack, 20);
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("hero.png"), std::string(4096, 'h'));
  EXPECT_TRUE(TakeMountNotes().empty());
}

// A pack renamed over (a build script's safe road) or deleted: the names the mount gave
// it read the bytes it mapped, whole, until the next mount; an entry open meanwhile reads
// on. The remount reads the new pack, or gives the deleted one's names to the packs that
// hold them now (the later first).
TEST_F(PackRemapTest, APackReplacedOrDeletedReadsAsMountedUntilTheNextMount) {
  WriteBytes(Path("assets/middle.qop"), BuildPack({{"hero.png", "MIDDLE"}}));
  WriteBytes(Path("assets/zlast.qop"), BuildPack({{"hero.png", "LAST"}, {"only.txt", "ONLY"}}));
  MountFolder("assets", TStr());
  ASSERT_EQ(ReadEntry("hero.png"), "LAST");
  TFile* open = FileOpen("level.xml", kFileReadBinary);
  ASSERT_NE(open, nullptr);
  WriteBytes(mPack + ".new", BuildPack({{"level.xml", "<new/>"}}));
  ASSERT_EQ(rename((mPack + ".new").c_str(), mPack.c_str()), 0);
  ASSERT_EQ(unlink(Path("assets/zlast.qop").c_str()), 0);
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(ReadEntry("level.xml"), "<level/>") << again;
    EXPECT_EQ(ReadEntryBySource("level.xml"), "<level/>") << again;
    EXPECT_EQ(ReadEntry("only.txt"), "ONLY") << again;
    EXPECT_EQ(ReadEntryFromFolder("", "only.txt"), "ONLY") << again;
    EXPECT_EQ(ReadEntry("hero.png"), "LAST") << again;
  }
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("level.xml"), "<new/>");
  EXPECT_EQ(ReadEntry("only.txt"), "<not opened>");
  EXPECT_FALSE(FileExists("only.txt"));
  EXPECT_EQ(ReadEntry("hero.png"), "MIDDLE");
  u8 buffer[16];
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(FileRead(open, buffer, sizeof buffer))), "<level/>");
  FileClose(open);
}

// A name another pack mounted later took stays that pack's when the first is rebuilt.
TEST_F(PackRemapTest, ARebuiltPackTakesNoNameFromALaterPack) {
  WriteBytes(Path("assets/later.qop"), BuildPack({{"hero.png", "LATER"}}));
  MountFolder("assets", TStr());
  ASSERT_EQ(ReadEntry("hero.png"), "LATER");
  CutAndFail();
  WriteBytes(mPack, BuildPack({{"level.xml", "<again/>"}, {"hero.png", "EARLIER"}}));
  MoveRebuildTime(mPack, 10);
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("level.xml"), "<again/>");
  EXPECT_EQ(ReadEntry("hero.png"), "LATER");
}

// A pack mounted while it was being written (cut to nothing: not mapped; or as far as its
// first entry: mapped with a directory naming only that one) reads whole after a remount
// once it is whole, and only then; a remount of a pack unchanged maps nothing again.
TEST_F(PackRemapTest, APackMountedHalfWrittenReadsWholeAfterARemount) {
  const std::string whole = BuildPack({{"first.txt", "FIRST"}, {"second.txt", std::string(300, 's')}});
  const struct {
    const char* what;
    std::string atMount;
    const char* first;  // what first.txt reads before the remount
  } kCuts[] = {{"cut to nothing", "", "<not opened>"},
               {"written as far as its first entry", whole.substr(0, whole.size() - 300), "FIRST"}};
  int turn = 0;
  for (const auto& cut : kCuts) {
    ClearFileMap();
    const std::string folder = Path(std::string("half") + std::to_string(turn));
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const std::string pack = folder + "/data.qop";
    WriteBytes(pack, cut.atMount);
    MountFolder(folder.c_str(), ".");
    EXPECT_EQ(ReadEntry("first.txt"), cut.first) << cut.what;
    EXPECT_EQ(ReadEntry("second.txt"), "<not opened>") << cut.what;
    // Mounted again while it is still as it was: nothing changes.
    RemountFileSystem();
    EXPECT_EQ(ReadEntry("second.txt"), "<not opened>") << cut.what;
    WriteBytes(pack, whole);
    MoveRebuildTime(pack, ++turn * 10);
    EXPECT_EQ(ReadEntry("second.txt"), "<not opened>") << cut.what << ": not before the remount";
    RemountFileSystem();
    EXPECT_EQ(ReadEntry("second.txt"), std::string(300, 's')) << cut.what;
    EXPECT_EQ(ReadEntry("first.txt"), "FIRST") << cut.what;
    // A third mount maps nothing again.
    const size_t packs = gPackFiles.size();
    const u64 mappings = PackMappingsOnThisThread();
    RemountFileSystem();
    EXPECT_EQ(gPackFiles.size(), packs) << cut.what;
    EXPECT_EQ(PackMappingsOnThisThread(), mappings) << cut.what;
  }
}

// A build script writes a whole copy beside the pack and renames it over the pack. A
// remount while the copy existed mounted it too (every file with ".qop" in its name is a
// pack); once it is renamed away, the next remount leads its names to the pack that holds
// them now, even after that pack is written again in place while it is read.
TEST_F(PackRemapTest, ACopyRenamedOverThePackLeavesItsNamesToThePack) {
  const std::string folder = Path("build");
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  const std::string pack = folder + "/rp.qop";
  WriteBytes(pack, BuildPack({{"a.txt", "A1"}, {"b.txt", "B1"}}));
  MountFolder(folder.c_str(), ".");
  ASSERT_EQ(ReadEntry("a.txt"), "A1");
  WriteBytes(pack + ".tmp", BuildPack({{"a.txt", "A2"}, {"b.txt", "B2"}}));
  RemountFileSystem();
  ASSERT_EQ(ReadEntry("a.txt"), "A2");
  // A layer reads an entry as the copy is renamed over the pack, and the pack is then
  // written again in place: the read meets the pack cut short.
  TFile* reading = FileOpen("a.txt", kFileReadBinary);
  ASSERT_NE(reading, nullptr);
  ASSERT_EQ(rename((pack + ".tmp").c_str(), pack.c_str()), 0);
  ASSERT_EQ(truncate(pack.c_str(), 0), 0);
  u8 byte = 0;
  EXPECT_NE(FileRead(reading, &byte, 1), 1);
  FileClose(reading);
  WriteBytes(pack, BuildPack({{"a.txt", "A3"}, {"b.txt", "B3"}}));
  MoveRebuildTime(pack, 10);
  const size_t logged = LogText().size();
  RemountFileSystem();
  EXPECT_EQ(std::string(GetFileSource("b.txt").CStr()), "::" + pack);
  EXPECT_EQ(ReadEntry("a.txt"), "A3");
  EXPECT_EQ(ReadEntry("b.txt"), "B3");
  EXPECT_EQ(ReadEntryBySource("b.txt"), "B3");
  EXPECT_EQ(std::string(GetFileSource("a.txt").CStr()), "::" + pack);
  EXPECT_EQ(LogText().find("rp.qop.tmp", logged), std::string::npos) << LogText().substr(logged);
}

struct TFlawedVersion {
  const char* what;
  std::function<std::string(const std::string& whole)> bytes;
  const char* reason;  // in the note, once
  const char* level;   // what level.xml reads meanwhile
};

const TFlawedVersion kFlawedVersions[] = {
    {"an entry without a name",
     [](const std::string&) { return BuildPack({{"level.xml", "<l/>"}, {"", "nameless"}}); },
     "entry 1 has no name", "<l/>"},
    {"an entry outside the pack",
     [](const std::string&) {
       return BuildPack({{"level.xml", "<l/>"}, {"hero.png", "H", 1 << 20, 1}});
     },
     "entry 'hero.png' (offset 1048576, size 1) lies outside the pack", "<l/>"},
    {"still being written",
     [](const std::string& whole) { return whole.substr(0, whole.size() - 100); },
     "lies outside the pack", "<level/>"},
    {"sized first, not yet filled",
     [](const std::string& whole) { return std::string(whole.size(), '\0'); },
     "it does not begin as a pack", "<not opened>"},
    {"cut to nothing", [](const std::string&) { return std::string(); }, "the file is empty", "<not opened>"},
};

// A version of a pack with a flawed directory is said once, with its reason, however
// often it is mounted: a start and a remount alike take what reads whole of it, and it is
// not mapped or said again until the file changes again.
TEST_F(PackRemapTest, AFlawedVersionIsSaidOnceAndNotMappedAgainUntilTheFileChanges) {
  const std::string whole = BuildPack({{"level.xml", "<level/>"}, {"hero.png", std::string(4096, 'h')}});
  int turn = 0;
  TakeMountNotes();
  for (const TFlawedVersion& version : kFlawedVersions) {
    WriteBytes(mPack, version.bytes(whole));
    MoveRebuildTime(mPack, ++turn * 10);
    const u64 mappings = PackMappingsOnThisThread();
    std::vector<std::string> notes;
    for (int again = 0; again < 3; ++again) {
      RemountFileSystem();
      EXPECT_EQ(ReadEntry("level.xml"), version.level) << version.what;
      EXPECT_EQ(ReadEntry("hero.png"), "<not opened>") << version.what;
      for (const std::string& note : TakeMountNotes()) notes.push_back(note);
    }
    EXPECT_LE(PackMappingsOnThisThread(), mappings + 1) << version.what << ": mapped at most once";
    ASSERT_EQ(notes.size(), 1u) << version.what << ": " << ::testing::PrintToString(notes);
    EXPECT_NE(notes[0].find(version.reason), std::string::npos) << version.what << ": " << notes[0];
    EXPECT_NE(notes[0].find("assets/game.qop"), std::string::npos) << version.what << ": " << notes[0];
    // Written whole: read at the next mount.
    WriteBytes(mPack, whole);
    MoveRebuildTime(mPack, ++turn * 10);
    RemountFileSystem();
    EXPECT_EQ(ReadEntry("hero.png"), std::string(4096, 'h')) << version.what;
    EXPECT_EQ(ReadEntry("level.xml"), "<level/>") << version.what;
    EXPECT_TRUE(TakeMountNotes().empty()) << version.what;
  }
}

// The same version with only its time moved is another version: read and said once more.
TEST_F(PackRemapTest, AFlawedVersionWhoseTimeMovesIsReadOnceMore) {
  WriteBytes(mPack, BuildPack({{"level.xml", "<l/>"}, {"", "nameless"}}));
  MoveRebuildTime(mPack, 10);
  TakeMountNotes();
  RemountFileSystem();
  EXPECT_EQ(TakeMountNotes().size(), 1u);
  const u64 mappings = PackMappingsOnThisThread();
  MoveRebuildTime(mPack, 20);
  RemountFileSystem();
  RemountFileSystem();
  EXPECT_EQ(TakeMountNotes().size(), 1u);
  EXPECT_EQ(PackMappingsOnThisThread(), mappings + 1);
  EXPECT_EQ(ReadEntry("level.xml"), "<l/>");
}

// However its folder is spelled ("assets/", "assets//", "./assets", its full path, a link
// to it, a way through ".."), a pack is one pack: one record and one mapping, known and
// shown by one name for each spelling's mount.
TEST_F(PackRemapTest, APackIsNamedOneWayHoweverItsFolderIsSpelled) {
  ASSERT_EQ(mkdir(Path("assets/sub").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(Path("other").c_str(), 0777), 0);
  ASSERT_EQ(symlink(Path("assets").c_str(), Path("linked").c_str()), 0);
  WriteBytes(Path("assets/sub/deep.qop"), BuildPack({{"deep.txt", "DEEP"}}));
  const size_t packs = gPackFiles.size();
  const TStr spec = ResolvePath("hero.png", true);
  const std::shared_ptr<TFileMapData> mapping = FindPackRecord(spec)->GetData();
  const u64 mappings = PackMappingsOnThisThread();
  const struct {
    const char *folder, *shown;
  } kSpellings[] = {
      {"assets/", "::assets/game.qop"},
      {"assets//", "::assets/game.qop"},
      {"./assets", "::./assets/game.qop"},
      {"linked", "::linked/game.qop"},
      {"other/../assets", "::other/../assets/game.qop"},
  };
  for (const auto& spelling : kSpellings) {
    MountFolder(spelling.folder, ".");
    EXPECT_EQ(ResolvePath("hero.png", true), spec) << spelling.folder;
    EXPECT_EQ(std::string(GetFileSource("hero.png").CStr()), spelling.shown) << spelling.folder;
    EXPECT_EQ(ReadEntry("hero.png"), "HERO") << spelling.folder;
  }
  MountFolder(Path("assets").c_str(), ".");
  MountFolder("assets/sub/", ".");
  EXPECT_EQ(gPackFiles.size(), packs + 1);  // the sub-folder's pack only
  EXPECT_EQ(FindPackRecord(spec)->GetData(), mapping) << "one mapping of the pack, the one the first mount made";
  EXPECT_EQ(PackMappingsOnThisThread(), mappings + 1) << "the sub-folder's pack only";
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

// The system bounds how many mappings a process holds. With a program holding all but 2,000
// of them itself, every pack of a folder is refused with the reason, said once, and the
// mount goes on (its loose file entered), leaving the program room for its own allocations;
// once the program lets go of them a remount maps every pack.
TEST_F(PackRemapTest, PacksPastTheSystemsMappingCountAreRefusedOnceAndTheMountGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto mountNearTheBound = [&] {
    constexpr int kPacks = 400;
    mkdir(Path("many").c_str(), 0777);
    for (int i = 0; i < kPacks; ++i) {
      const std::string name = TStr::Format("p%04d", i).CStr();
      WriteBytes(Path("many/" + name + ".qop"), BuildPack({{name + ".txt", "from " + name}}));
    }
    WriteBytes(Path("many/loose.txt"), "LOOSE");
    // Counted without a large buffer: the sanitizer's allocator maps one a large block.
    const auto mappings = [] {
      const int fd = open("/proc/self/maps", O_RDONLY);
      long lines = 0;
      char buffer[4096];
      for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) lines += long(std::count(buffer, buffer + n, '\n'));
      if (fd >= 0) close(fd);
      return lines;
    };
    long bound = 0;
    if (sscanf(ReadBytes("/proc/sys/vm/max_map_count").c_str(), "%ld", &bound) != 1) _exit(2);
    // Every other page of one region made readable: each, and each page between, a mapping.
    const long fill = (bound - mappings() - 2000) / 2;
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), bytes = 2 * size_t(fill) * page;
    char* region = static_cast<char*>(mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (region == MAP_FAILED) _exit(3);
    for (long i = 0; i < fill; ++i)
      if (mprotect(region + 2 * size_t(i) * page, page, PROT_READ) != 0) {
        fprintf(stderr, "%ld of %ld pages made readable (%ld mappings of %ld held before)\n", i, fill,
                bound - 2 * fill - 2000, bound);
        _exit(4);
      }
    const long held = mappings();
    MountFolder(Path("many").c_str(), ".");
    RemountFileSystem();
    const std::string loose = ReadEntry("loose.txt");
    int refused = 0;
    for (const std::string& note : TakeMountNotes())
      refused += note.find(" cannot be mapped: the process holds as many memory mappings") != std::string::npos;
    munmap(region, bytes);
    RemountFileSystem();
    int read = 0;
    for (int i = 0; i < kPacks; ++i) {
      const std::string name = TStr::Format("p%04d", i).CStr();
      read += ReadEntry((name + ".txt").c_str()) == "from " + name;
    }
    fprintf(stderr, "%ld of %ld mappings held; loose.txt: %s; %d refused once, %d read after\n", held, bound,
            loose.c_str(), refused, read);
    _exit(loose == "LOOSE" && refused == kPacks && read == kPacks ? 0 : 1);
  };
  EXPECT_EXIT(mountNearTheBound(), ::testing::ExitedWithCode(0), "LOOSE; 400 refused once, 400 read after");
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
      if (log.find("Pack " + Path("few/") + name + " cannot be mapped: Too many open files") != std::string::npos)
        ++named;
    fprintf(stderr, "%d of 3 named (%zu descriptors taken)\n%s", named, taken.size(), log.c_str());
    _exit(named == 3 ? 0 : 1);
  };
  EXPECT_EXIT(mountWithNoDescriptorLeft(), ::testing::ExitedWithCode(0), "3 of 3 named");
}

}  // namespace
