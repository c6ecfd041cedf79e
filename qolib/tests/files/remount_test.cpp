// A mount again (RemountFileSystem, or a folder mounted a second time) makes the name space
// a fresh start would make from the same mounts, against the disk as it now is; between
// two mounts nothing moves, whatever is opened. What a remount costs grows with the names
// mounted, as a start's mount does.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

namespace {

class RemountTest : public TFileTest {
 protected:
  // A pack beside its place, renamed over it: a build script's safe road.
  void RenameOver(const std::string& pack, const std::vector<TPackEntry>& entries) {
    WriteBytes(pack + ".building", BuildPack(entries));
    ASSERT_EQ(rename((pack + ".building").c_str(), pack.c_str()), 0);
  }
  std::shared_ptr<TFileMapData> MappingOf(const char* name) {
    const TFileMapHandler* record = FindPackRecord(ResolvePath(name, true));
    return record ? record->GetData() : nullptr;
  }
};

// Runs body on a thread of a small stack, as a game's loader thread may be.
void OnASmallStack(size_t bytes, void (*body)(void*), void* argument) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  struct TCall {
    void (*body)(void*);
    void* argument;
  } call{body, argument};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* c) -> void* {
                  static_cast<TCall*>(c)->body(static_cast<TCall*>(c)->argument);
                  return nullptr;
                },
                &call),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A build's clean step deletes a folder's 1,000 packs beside a main pack: the remount reads
// the main pack's directory once (from the mapping it had) and nothing of the packs gone,
// on a thread of 256 KB, and lets go of their mappings.
TEST_F(RemountTest, AFolderOfPacksDeletedCostsARemountWhatAStartsMountOfItCosts) {
  constexpr int kPacks = 1000, kMainNames = 5000;
  ASSERT_EQ(mkdir(Path("game").c_str(), 0777), 0);
  std::vector<TPackEntry> main;
  for (int i = 0; i < kMainNames; ++i) main.push_back({"m" + std::to_string(i), "M"});
  WriteBytes(Path("game/main.qop"), BuildPack(main));
  for (int i = 0; i < kPacks; ++i)
    WriteBytes(Path("game/p" + std::to_string(1000 + i) + ".qop"), BuildPack({{"p" + std::to_string(i), "P"}}));
  const u64 startEntries = PackDirectoryEntriesReadOnThisThread();
  MountFolder(Path("game").c_str(), ".");
  ASSERT_EQ(PackDirectoryEntriesReadOnThisThread() - startEntries, u64(kMainNames + kPacks));
  ASSERT_EQ(ReadEntry("p7"), "P");
  const std::shared_ptr<TFileMapData> mainMapping = MappingOf("m1");
  const std::shared_ptr<TFileMapData> gone = MappingOf("p7");
  TFile* open = FileOpen("p7", 0);
  ASSERT_NE(open, nullptr);
  for (int i = 0; i < kPacks; ++i) ASSERT_EQ(unlink(Path("game/p" + std::to_string(1000 + i) + ".qop").c_str()), 0);
  struct TCounts {
    u64 entries = 0, mappings = 0;
  } counts;
  OnASmallStack(
      256 * 1024,
      [](void* c) {
        auto* counts = static_cast<TCounts*>(c);
        RemountFileSystem();
        counts->entries = PackDirectoryEntriesReadOnThisThread();
        counts->mappings = PackMappingsOnThisThread();
      },
      &counts);
  EXPECT_EQ(counts.entries, u64(kMainNames)) << "the main pack's directory, once";
  EXPECT_EQ(counts.mappings, 0u);
  EXPECT_EQ(MappingOf("m1"), mainMapping) << "the unchanged pack keeps its mapping";
  EXPECT_EQ(ReadEntry("m1"), "M");
  EXPECT_EQ(ReadEntry("p7"), "<not opened>");
  EXPECT_NE(gone->GetView(), nullptr) << "an open entry keeps its share";
  u8 byte = 0;
  EXPECT_EQ(FileRead(open, &byte, 1), 1);
  FileClose(open);
  size_t mapped = 0;
  for (const auto& record : gPackFiles) mapped += record->GetView() != nullptr;
  EXPECT_EQ(mapped, 1u) << "the packs gone let go of their mappings";
}

// An asset moved from a.qop to b.qop by two rebuilds, each written beside and renamed
// over, b.qop first, with opens between: until the next mount the name reads a.qop's
// bytes as mounted (whole), after it b.qop's, as after a restart.
TEST_F(RemountTest, AnAssetMovedToAnotherPackByTwoRebuildsIsFoundThereAfterARemount) {
  const std::string a = Path("assets/a.qop"), b = Path("assets/b.qop");
  WriteBytes(a, BuildPack({{"w.png", "W in a"}, {"a.txt", "A"}}));
  WriteBytes(b, BuildPack({{"b.txt", "B"}}));
  MountFolder("assets", TStr());
  RenameOver(b, {{"b.txt", "B"}, {"w.png", "W in b"}});
  EXPECT_EQ(ReadEntry("w.png"), "W in a");
  RenameOver(a, {{"a.txt", "A"}});
  EXPECT_EQ(ReadEntry("w.png"), "W in a");
  EXPECT_EQ(ReadEntryBySource("w.png"), "W in a");
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("w.png"), "W in b");
  EXPECT_EQ(std::string(GetFileSource("w.png").CStr()), "::assets/b.qop");
  EXPECT_EQ(ReadEntry("a.txt"), "A");
}

// A pack that overrides an earlier one (a patch), deleted and written again (rm, then a
// rebuild), with an open between: after the remount its names read the new patch.
TEST_F(RemountTest, AnOverridingPackDeletedAndWrittenAgainWinsAfterARemount) {
  const std::string patch = Path("assets/zpatch.qop");
  WriteBytes(Path("assets/base.qop"), BuildPack({{"x.txt", "BASE"}, {"y.txt", "BASE Y"}}));
  WriteBytes(patch, BuildPack({{"x.txt", "PATCH 1"}}));
  MountFolder("assets", TStr());
  const size_t packs = gPackFiles.size();
  const TStr spec = ResolvePath("x.txt", true);
  ASSERT_EQ(unlink(patch.c_str()), 0);
  EXPECT_EQ(ReadEntry("x.txt"), "PATCH 1") << "deleted: read as mounted until the next mount";
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("x.txt"), "BASE");
  WriteBytes(patch, BuildPack({{"y.txt", "PATCH 2 Y"}, {"x.txt", "PATCH 2"}}));
  EXPECT_EQ(ReadEntry("x.txt"), "BASE");
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("x.txt"), "PATCH 2");
  EXPECT_EQ(ReadEntry("y.txt"), "PATCH 2 Y");
  EXPECT_EQ(gPackFiles.size(), packs) << "the patch keeps its pack index";
  const std::string now = ResolvePath("x.txt", true).CStr(), before = spec.CStr();
  EXPECT_EQ(now.substr(0, now.find(':')), before.substr(0, before.find(':')));
}

// At a remount an unchanged pack keeps its very mapping, a changed one is mapped anew, and
// one the mounts no longer reach lets go of its mapping while an open entry reads on.
TEST_F(RemountTest, AnUnchangedPackKeepsItsMappingAndAChangedOneIsMappedAnew) {
  const std::string kept = Path("assets/kept.qop"), changed = Path("assets/changed.qop");
  WriteBytes(kept, BuildPack({{"k.txt", "K"}}));
  WriteBytes(changed, BuildPack({{"c.txt", "C1"}}));
  ASSERT_EQ(mkdir(Path("mods").c_str(), 0777), 0);
  WriteBytes(Path("mods/mod.qop"), BuildPack({{"m.txt", "MOD"}}));
  MountFolder("assets", TStr());
  MountFolder(Path("mods").c_str(), ".");
  const std::shared_ptr<TFileMapData> keptMapping = MappingOf("k.txt"), changedMapping = MappingOf("c.txt");
  const std::shared_ptr<TFileMapData> modMapping = MappingOf("m.txt");
  TFile* open = FileOpen("m.txt", 0);
  ASSERT_NE(open, nullptr);
  RenameOver(changed, {{"c.txt", "C2"}});
  ASSERT_EQ(rename(Path("mods").c_str(), Path("mods.away").c_str()), 0);
  RemountFileSystem();
  EXPECT_EQ(MappingOf("k.txt"), keptMapping);
  EXPECT_NE(MappingOf("c.txt"), changedMapping);
  EXPECT_EQ(ReadEntry("c.txt"), "C2");
  EXPECT_EQ(ReadEntry("m.txt"), "<not opened>");
  size_t modsMapped = 0;
  for (const auto& record : gPackFiles) modsMapped += record->GetData() == modMapping;
  EXPECT_EQ(modsMapped, 0u) << "the folder moved away: its pack lets go of its mapping";
  std::string rest(3, '\0');
  EXPECT_EQ(FileRead(open, reinterpret_cast<u8*>(rest.data()), 3), 3);
  EXPECT_EQ(rest, "MOD");
  FileClose(open);
}

// A pack the program opened itself is a step of the map as a folder's mount is: the folder
// mounted again, or a remount, opens it again in its place (against the disk as it now is);
// the same pack opened again, however spelled, takes its earlier open's place; a cleared map
// forgets it.
TEST_F(RemountTest, APackTheProgramOpenedKeepsItsNamesThroughEveryRemount) {
  ASSERT_EQ(mkdir(Path("game").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(Path("packs").c_str(), 0777), 0);
  const std::string pack = Path("packs/own.qop");
  WriteBytes(pack, BuildPack({{"own.txt", "OWN"}, {"shared.txt", "PACK"}}));
  WriteBytes(Path("game/shared.txt"), "GAME");
  MountFolder("game", ".");
  OpenPackFile(gFileMap, ("::" + pack).c_str());
  EXPECT_EQ(ReadEntry("own.txt"), "OWN");
  EXPECT_EQ(ReadEntry("shared.txt"), "PACK") << "opened after the mount";
  MountFolder("game", ".");
  EXPECT_EQ(ReadEntry("own.txt"), "OWN") << "the folder mounted again";
  EXPECT_EQ(ReadEntry("shared.txt"), "GAME") << "the folder's mount again, last";
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("own.txt"), "OWN") << "remounted";
  EXPECT_EQ(std::string(GetFileSource("own.txt").CStr()), "::" + pack);
  WriteBytes(pack, BuildPack({{"own.txt", "NEW"}, {"shared.txt", "PACK 2"}}));
  MoveRebuildTime(pack, 10);
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("own.txt"), "NEW") << "rewritten: read as the disk now holds it";
  EXPECT_EQ(ReadEntry("shared.txt"), "GAME");
  OpenPackFile(gFileMap, ("::" + Path("packs/./own.qop")).c_str());
  EXPECT_EQ(ReadEntry("shared.txt"), "PACK 2") << "opened again: last";
  EXPECT_EQ(std::string(GetFileSource("own.txt").CStr()), "::" + Path("packs/./own.qop"));
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("shared.txt"), "PACK 2") << "one open, the last one";
  ClearFileMap();
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("own.txt"), "<not opened>") << "a cleared map forgets the packs opened";
}

// A name the program set in the map itself stays through remounts until it removes it; a
// later mount's name of the same key wins over it.
TEST_F(RemountTest, ANameTheProgramSetInTheMapItselfStaysUntilItRemovesIt) {
  ASSERT_EQ(mkdir(Path("game").c_str(), 0777), 0);
  WriteBytes(Path("own.txt"), "OWN");
  WriteBytes(Path("game/a.txt"), "A");
  MountFolder("game", ".");
  gFileMap["mine.txt"] = RealPathSpec(Path("own.txt").c_str());
  gFileMap["a.txt"] = RealPathSpec(Path("own.txt").c_str());
  MountFolder("game", ".");  // a remount
  EXPECT_EQ(ReadEntry("mine.txt"), "OWN") << "through a mount again";
  EXPECT_EQ(ReadEntry("a.txt"), "A") << "the folder's mount again is last";
  gFileMap["a.txt"] = RealPathSpec(Path("own.txt").c_str());
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("a.txt"), "OWN") << "set after the mounts: kept over them";
  gFileMap.erase(TStr("mine.txt"));
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("mine.txt"), "<not opened>") << "removed by the program";
  ClearFileMap();
  RemountFileSystem();
  EXPECT_EQ(ReadEntry("a.txt"), "<not opened>") << "a cleared map forgets it";
}

// Memory blocks named and removed between mounts are named and removed again in the same
// order: a later mount's file wins over an earlier block, a later block over a mount, and a
// removal stays a removal.
TEST_F(RemountTest, MemoryBlocksAndTheirRemovalsAreMadeAgainInTheirOrder) {
  static const char kEarly[] = "early", kLate[] = "late", kGone[] = "gone", kDeleted[] = "deleted";
  WriteBytes(Path("assets/early.txt"), "FILE");
  WriteBytes(Path("assets/a.qop"), BuildPack({{"late.txt", "PACK"}}));
  RegisterMemoryFile("early.txt", kEarly, 5);
  RegisterMemoryFile("gone.txt", kGone, 4);
  RegisterMemoryFile("deleted.txt", kDeleted, 7);
  MountFolder("assets", TStr());
  RegisterMemoryFile("Late.txt", kLate, 4);
  RegisterMemoryFile("gone.txt", nullptr, 0);
  ASSERT_TRUE(FileDelete("deleted.txt"));
  const auto check = [](const char* when) {
    EXPECT_EQ(ReadEntry("early.txt"), "FILE") << when;
    EXPECT_EQ(ReadEntry("late.txt"), "late") << when;
    EXPECT_EQ(ReadEntry("gone.txt"), "<not opened>") << when;
    EXPECT_EQ(ReadEntry("deleted.txt"), "<not opened>") << when;
  };
  check("as made");
  RemountFileSystem();
  check("remounted");
  MountFolder("assets", TStr());  // again: a remount, the folder's mount last
  EXPECT_EQ(ReadEntry("late.txt"), "PACK");
  EXPECT_EQ(ReadEntry("early.txt"), "FILE");
  ClearFileMap();
  RemountFileSystem();
  EXPECT_TRUE(gFileMap.empty()) << "a cleared map forgets its mounts";
  RegisterMemoryFile("early.txt", nullptr, 0);
  RegisterMemoryFile("late.txt", nullptr, 0);
}

// A folder mounted a second time (however spelled) is a remount: its deleted pack holds no
// name, its new files and packs are found. A mount of another folder leaves the rest as it
// was: the deleted pack still reads as mounted.
TEST_F(RemountTest, AFolderMountedAgainIsARemountAndAnotherFolderMountMovesNothing) {
  ASSERT_EQ(mkdir(Path("game").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(Path("more").c_str(), 0777), 0);
  WriteBytes(Path("game/old.qop"), BuildPack({{"old.txt", "OLD"}}));
  MountFolder("game", ".");
  ASSERT_EQ(unlink(Path("game/old.qop").c_str()), 0);
  WriteBytes(Path("game/new.txt"), "NEW");
  WriteBytes(Path("game/new.qop"), BuildPack({{"packed.txt", "PACKED"}}));
  WriteBytes(Path("more/more.txt"), "MORE");
  MountFolder("more", ".");
  EXPECT_EQ(ReadEntry("more.txt"), "MORE");
  EXPECT_EQ(ReadEntry("old.txt"), "OLD");
  EXPECT_EQ(ReadEntry("new.txt"), "<not opened>");
  MountFolder(Path("game/").c_str(), ".");
  EXPECT_EQ(ReadEntry("old.txt"), "<not opened>");
  EXPECT_EQ(ReadEntry("new.txt"), "NEW");
  EXPECT_EQ(ReadEntry("packed.txt"), "PACKED");
  EXPECT_EQ(ReadEntry("more.txt"), "MORE");
  const std::vector<TStr> top = GetTopFolders();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(std::string(top[0].CStr()), "more");
  EXPECT_EQ(std::string(top[1].CStr()), Path("game/"));
}

// A mount of a sub-folder that maps anew a pack an earlier mount entered (its file written
// over in place since): every name of the pack then leads to one version of it.
TEST_F(RemountTest, AMountThatMapsAPackAnewLeavesNoNameOfItsOldDirectory) {
  ASSERT_EQ(mkdir(Path("assets/sub").c_str(), 0777), 0);
  const std::string pack = Path("assets/sub/s.qop");
  WriteBytes(pack, BuildPack({{"one.txt", "ONE"}, {"two.txt", "TWO"}}));
  MountFolder("assets", ".");
  WriteBytes(pack, BuildPack({{"two.txt", "TWO, moved"}}));
  MoveRebuildTime(pack, 10);
  EXPECT_EQ(ReadEntry("two.txt"), "<not opened>") << "written over in place: fails until mounted";
  MountFolder("assets/sub", TStr());
  EXPECT_EQ(ReadEntry("two.txt"), "TWO, moved");
  EXPECT_EQ(ReadEntry("one.txt"), "<not opened>");
}

// A pack with a flawed directory whose folder is left (another game chosen, its mapping let
// go) and mounted again, unchanged: its other entries are taken again, and nothing is said
// again.
TEST_F(RemountTest, AFlawedPackLeftAndMountedAgainIsTakenAgainWithoutAWord) {
  ASSERT_EQ(mkdir(Path("game").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(Path("other").c_str(), 0777), 0);
  WriteBytes(Path("game/flawed.qop"), BuildPack({{"kept.txt", "KEPT"}, {"", "nameless"}}));
  MountFolder("game", ".");
  EXPECT_EQ(TakeMountNotes().size(), 1u);
  const std::shared_ptr<TFileMapData> first = MappingOf("kept.txt");
  ClearFileMap();
  MountFolder("other", ".");
  RemountFileSystem();
  EXPECT_EQ(first.use_count(), 1) << "let go of by its record";
  ClearFileMap();
  MountFolder("game", ".");
  EXPECT_EQ(ReadEntry("kept.txt"), "KEPT");
  EXPECT_TRUE(TakeMountNotes().empty());
}

// A loader thread that blocks SIGBUS opens and reads entries, and mounts again now and
// then, while a packer writes the pack over in place again and again: no open maps the pack
// (so none reads a directory from a mapping such a thread cannot read safely), a mount reads
// the directory as an entry is read there, and the thread lives. In a child process.
TEST_F(RemountTest, ALoaderThreadThatBlocksBusErrorsOpensAndMountsAsAPackerRewritesThePack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<TPackEntry> entries;
  for (int i = 0; i < 20000; ++i) entries.push_back({"e" + std::to_string(i), "entry " + std::to_string(i)});
  const std::string pack = Path("assets/big.qop");
  const std::string bytes = BuildPack(entries);
  WriteBytes(pack, bytes);
  MountFolder("assets", TStr());
  const auto run = [&] {
    // Changed once before the loader starts: its first open meets a pack changed on disk.
    WriteBytes(pack, bytes);
    MoveRebuildTime(pack, 10);
    std::atomic<bool> done{false};
    std::thread packer([&] {
      for (int i = 0; i < 100; ++i) {
        WriteBytes(pack, bytes);  // cut to nothing, then written again in place
        MoveRebuildTime(pack, 20 + i);
      }
      done = true;
    });
    u64 openMappings = 0, opens = 0;
    std::string last;
    std::thread loader([&] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      do {
        const u64 before = PackMappingsOnThisThread();
        TFile* f = FileOpen("e12345", 0);
        u8 buffer[64];
        if (f) FileRead(f, buffer, sizeof buffer);
        if (f) FileClose(f);
        openMappings += PackMappingsOnThisThread() - before;
        if (++opens % 8 == 0) RemountFileSystem();
      } while (!done);
      RemountFileSystem();
      last = ReadEntry("e12345");
    });
    packer.join();
    loader.join();
    fprintf(stderr, "%llu opens, %llu mapped by an open, then \"%s\"\n", (unsigned long long)opens,
            (unsigned long long)openMappings, last.c_str());
    _exit(openMappings == 0 && last == "entry 12345" ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), " 0 mapped by an open, then \"entry 12345\"");
}

}  // namespace
