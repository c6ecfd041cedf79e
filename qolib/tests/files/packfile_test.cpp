// Pack files and pack entries: directory reading, mounting order, mapped reads and
// malformed packs.
#include <cstring>
#include <sys/stat.h>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/flatfilemap.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

namespace {

// Reads in 64-byte pieces until FileRead gives 0 or less, so a failed read looks like the end and
// returns what came before it. The marker text for a failed open keeps that case apart from an
// empty file.
std::string ReadAll(const char* name, int mode = 0) {
  TFile* f = FileOpen(name, mode);
  if (!f) return "<not opened>";
  std::string out;
  u8 buf[64];
  for (i32 n; (n = FileRead(f, buf, sizeof buf)) > 0;) out.append((char*)buf, (size_t)n);
  FileClose(f);
  return out;
}

TEST_F(TFileTest, APackEntryReadsLikeAFileAndEofFollowsTheLastShortRead) {
  // The entry is stored with capitals and opened in lower case below, so this also needs a lookup
  // that ignores case.
  WriteBytes(Path("assets/a.qop"), BuildPack({{"Sprites/Hero.png", "HERO"}}));
  MountFolder("assets", TStr());
  TFile* f = FileOpen("sprites/hero.png", 0);
  ASSERT_NE(f, nullptr);
  std::string got;
  // An int holds the -1 end mark apart from the characters; the cast happens only once the loop
  // has ruled -1 out.
  for (int c; (c = FileGetC(f)) != -1;) {
    got += (char)c;
    // After the fourth byte the position is at the end, but every read so far got its byte. Only
    // the fifth FileGetC, which returns -1, sets the end flag.
    if (got.size() == 4) {
      EXPECT_FALSE(FileEof(f)) << "no read has run into the end yet";
    }
  }
  EXPECT_EQ(got, "HERO");
  EXPECT_TRUE(FileEof(f));
  FileSeek(f, 1, kSeekStart);
  EXPECT_FALSE(FileEof(f)) << "a seek inside the entry clears the end flag";
  FileClose(f);
}

TEST_F(TFileTest, TwoPacksWithTheSameEntryTheLaterNameWins) {
  // b is written before a, so a winner picked by creation order would be a. Only sorting by name
  // gives b.
  WriteBytes(Path("assets/b.qop"), BuildPack({{"x.txt", "from b"}}));
  WriteBytes(Path("assets/a.qop"), BuildPack({{"x.txt", "from a"}}));
  WriteBytes(Path("assets/c.QOP"), BuildPack({{"x.txt", "from c"}}));
  MountFolder("assets", TStr());
  EXPECT_EQ(ReadAll("x.txt"), "from b") << "c.QOP is not a pack (the test is case-sensitive)";
}

TEST_F(TFileTest, PacksAreOpenedFromTheFolderBeingMounted) {
  mkdir(Path("game").c_str(), 0777);
  WriteBytes(Path("game/g.qop"), BuildPack({{"level.xml", "<l/>"}}));
  MountFolder(Path("game").c_str(), ".");
  EXPECT_EQ(ReadAll("level.xml"), "<l/>");
  // The source of an entry is the spec of the pack holding it, not the entry's own
  // "@index:offset,size" spec.
  EXPECT_EQ(GetFileSource("level.xml"), TStr(("::" + Path("game/g.qop")).c_str()));
}

TEST_F(TFileTest, ReopeningAPackKeepsItsIndexAndOpenEntriesKeepTheirBytes) {
  WriteBytes(Path("assets/r.qop"), BuildPack({{"e.txt", "first"}}));
  OpenPackFile(gFileMap, "::assets/r.qop");
  size_t packs = gPackFiles.size();
  TStr spec = ResolvePath("e.txt", true);
  TFile* old = FileOpen("e.txt", 0);
  ASSERT_NE(old, nullptr);
  WriteBytes(Path("assets/r2.qop"), BuildPack({{"e.txt", "second!"}}));
  // The rename puts a new file under the old name and leaves the old file's contents alone, so a
  // mapping of the old one still shows "first". Writing r.qop in place would change the bytes
  // under the open entry.
  rename(Path("assets/r2.qop").c_str(), Path("assets/r.qop").c_str());
  OpenPackFile(gFileMap, "::assets/r.qop");
  EXPECT_EQ(gPackFiles.size(), packs);
  // Only the part before the colon, the pack index, can be compared: the sizes after it differ, 5
  // bytes for "first" and 7 for "second!".
  std::string now = ResolvePath("e.txt", true).CStr(), before = spec.CStr();
  EXPECT_EQ(now.substr(0, now.find(':')), before.substr(0, before.find(':'))) << "same pack index";
  EXPECT_EQ(ReadAll("e.txt"), "second!");
  u8 buf[8];
  EXPECT_EQ(std::string((char*)buf, (size_t)FileRead(old, buf, 8)), "first");
  FileClose(old);
}

TEST_F(TFileTest, AnEntryOfAnEarlierLongerPackIsRefusedAfterAReopen) {
  WriteBytes(Path("assets/s.qop"), BuildPack({{"big.bin", std::string(100, 'b')}}));
  OpenPackFile(gFileMap, "::assets/s.qop");
  // Keeps the resolved spec, whose range of 100 bytes fitted the first pack. The reopened pack has
  // the same index but no room for that range, so opening the spec directly must fail.
  TStr stale = ResolvePath("big.bin", true);
  WriteBytes(Path("assets/s.qop"), BuildPack({}));
  OpenPackFile(gFileMap, "::assets/s.qop");
  TFlatFileMap entry;
  EXPECT_FALSE(entry.Open(stale, 0)) << stale.CStr();
  EXPECT_NE(LogText().find("error reading"), std::string::npos);
}

TEST_F(TFileTest, APackWithNoEntriesStillGetsARecordAndAMapping) {
  WriteBytes(Path("assets/empty.qop"), BuildPack({}));
  size_t before = gPackFiles.size();
  size_t names = gFileMap.size();
  OpenPackFile(gFileMap, "::assets/empty.qop");
  ASSERT_EQ(gPackFiles.size(), before + 1);
  EXPECT_NE(gPackFiles.back()->GetView(), nullptr);
  EXPECT_EQ(gFileMap.size(), names);
  // A new record goes to the back of gPackFiles, so its index is the count taken before the open.
  EXPECT_EQ(GetPackName(TStr::Format("@%d:0,0", (int)before)), TStr("::assets/empty.qop"));
  EXPECT_EQ(GetPackName("@99999:0,0"), TStr());
}

TEST_F(TFileTest, PackTextModeDropsEveryCrButLengthCountsThem) {
  WriteBytes(Path("assets/t.qop"), BuildPack({{"t.txt", "a\r\nb"}}));
  MountFolder("assets", TStr());
  EXPECT_EQ(ReadAll("t.txt", 1), "a\nb");
  EXPECT_EQ(ReadAll("t.txt", 0), "a\r\nb");
}

// Malformed directories: every bad entry is refused with a log line, nothing is read
// past the pack, and the good entries before it stay usable.
struct TBadPack {
  const char* mWhat;
  std::string mBytes;
  // Exactly the names the file map must hold afterwards, in the map's order; each one's content
  // must be "fine".
  std::vector<std::string> mGoodNames;
  const char* mLogged;  // a piece of the expected log line, or null
};

TEST_F(TFileTest, MalformedPackDirectoriesAreRefusedEntryByEntry) {
  std::string good = BuildPack({{"ok.txt", "fine"}});
  // Count 2, but the second entry would be read from the first entry's data.
  std::string truncated = "QOPK" + LittleEndian32(2) + good.substr(8);
  // The third and fourth values of an entry override its offset and size, and kAuto leaves one as
  // computed. In the overflow case 0x7ffffff0 twice makes 0xffffffe0, which is -32 in signed 32
  // bits, so a check on a 32-bit sum would let it pass. Bad entries also stand before good ones,
  // since a refused range or name must not stop the directory reading.
  std::vector<TBadPack> cases = {
      {"negative offset", BuildPack({{"ok.txt", "fine"}, {"neg.txt", "x", -5}}), {"ok.txt"}, "outside"},
      {"negative size", BuildPack({{"neg.txt", "x", kAuto, -3}, {"ok.txt", "fine"}}), {"ok.txt"}, "outside"},
      {"offset past the end", BuildPack({{"far.txt", "x", 1 << 30}, {"ok.txt", "fine"}}), {"ok.txt"}, "outside"},
      {"size past the end", BuildPack({{"long.txt", "x", kAuto, 1000}, {"ok.txt", "fine"}}), {"ok.txt"}, "outside"},
      {"offset + size overflow", BuildPack({{"wrap.txt", "x", 0x7ffffff0, 0x7ffffff0}}), {}, "outside"},
      {"truncated directory", truncated, {"ok.txt"}, "cut short"},
      {"huge count", good.substr(0, 4) + LittleEndian32(0x7fffffff) + good.substr(8), {"ok.txt"}, "cut short"},
      {"no count", std::string("QOPK"), {}, "cut short"},
      {"empty name", BuildPack({{"", "x"}, {"ok.txt", "fine"}}), {"ok.txt"}, "no name"},
      {"negative count", "QOPK" + LittleEndian32(0xffffffffu), {}, nullptr},
      {"wrong magic", "QOPX" + good.substr(4), {}, nullptr},
      {"empty file", std::string(), {}, nullptr},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Without this, names from the previous case would show up in the exact comparison below.
    ClearFileMap();
    // Each case needs a file name of its own, as opening a known pack name again reuses its
    // record.
    std::string name = "bad" + std::to_string(i++) + ".qop";
    WriteBytes(Path(name), c.mBytes);
    size_t logBefore = LogText().size();
    OpenPackFile(gFileMap, ("::" + name).c_str());
    std::vector<std::string> names;
    for (const auto& entry : gFileMap) names.push_back(entry.first.CStr());
    EXPECT_EQ(names, c.mGoodNames) << c.mWhat;
    for (const auto& good : c.mGoodNames) EXPECT_EQ(ReadAll(good.c_str()), "fine") << c.mWhat;
    // Taken after the good entries were read, so a log line from those reads counts as well.
    std::string log = LogText().substr(logBefore);
    // A null mLogged is a check too: a wrong magic, an empty file or a negative count must add
    // nothing to the log.
    if (c.mLogged)
      EXPECT_NE(log.find(c.mLogged), std::string::npos) << c.mWhat << ": " << log;
    else
      EXPECT_EQ(log, "") << c.mWhat;
  }
}

TEST_F(TFileTest, AnEntryOfAnUnknownPackFailsSilently) {
  EXPECT_EQ(FileOpen("@999999:0,1", 0), nullptr);
  // Puts the same kind of spec behind a name, so the failure is tried through the file map as well
  // as directly.
  gFileMap["ghost.txt"] = "@999999:0,1";
  EXPECT_EQ(FileOpen("ghost.txt", 0), nullptr) << "an unknown pack index fails silently";
  EXPECT_EQ(LogText(), "");
}

TEST_F(TFileTest, MemoryFileSeeksClampToTheBlock) {
  static const char kBlock[] = "0123456789";
  // The length of 10 leaves out the string's closing zero byte.
  RegisterMemoryFile("m.bin", kBlock, 10);
  TFile* f = FileOpen("m.bin", 0);
  ASSERT_NE(f, nullptr);
  // The seeks run in order on one file, so the relative ones build on the position before: 4, then
  // 3 further, is 7. A target outside the block on either side lands at its end, not its start: -5
  // from the start gives 10, and so does -100 from 10. The unknown origin 9 gives 10 too.
  struct {
    i32 mOffset, mOrigin, mPos;
  } seeks[] = {{-5, kSeekStart, 10}, {4, kSeekStart, 4}, {3, kSeekCurrent, 7}, {-2, kSeekEnd, 8},
               {5, kSeekEnd, 10},   {2, 9, 10},          {-100, kSeekCurrent, 10}};
  for (const auto& s : seeks) {
    FileSeek(f, s.mOffset, s.mOrigin);
    EXPECT_EQ(FileTell(f), s.mPos) << "seek " << s.mOffset << " from " << s.mOrigin;
  }
  FileClose(f);
}

TEST_F(TFileTest, MalformedMemorySpecsFail) {
  TMemoryFile file;
  // In turn: a zero address, no size, an address that is not a number, and the mark of a pack
  // entry instead of a memory block.
  for (const char* spec : {"&0,4", "&123", "&abc,4", "@1,2"}) EXPECT_FALSE(file.Open(spec, 0)) << spec;
}

TEST_F(TFileTest, MappedFilesMapExistingFilesOnly) {
  WriteBytes(Path("m.dat"), "mapped");
  TFileMapData map;
  ASSERT_TRUE(map.Open("::m.dat"));
  EXPECT_EQ(std::string((const char*)map.GetView(), map.GetSize()), "mapped");
  // The map still holds m.dat here, so this shows that a failed open also drops the earlier
  // mapping.
  EXPECT_FALSE(map.Open("missing.dat"));
  EXPECT_EQ(map.GetView(), nullptr) << "a failed open leaves it closed";
  // POSIX lets a folder be opened for reading, so a successful open alone does not prove there is
  // a file to map.
  mkdir(Path("folder.qop").c_str(), 0777);
  EXPECT_FALSE(map.Open(Path("folder.qop").c_str()));
}

}  // namespace
