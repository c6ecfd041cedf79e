// The file handle API over its three kinds of data: disk, memory block, pack entry.
#include <cstring>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

namespace {

// Runs the same checks on a file handle over a disk file, a registered memory block and an entry
// of a mounted pack, so that code reading a file need not know which it got. Provide puts the
// bytes behind the name "data.bin" for the kind under test, and the test then opens that name
// through the ordinary FileOpen. Where the kinds differ, as in the end flag, the test branches on
// the kind. The tests after the parameterised ones cover what belongs to one kind or to none:
// writing, appending, creating folders, odd seeks and closed handles.
enum TKind { kDisk, kMemory, kPack };
// The results also become the suffixes of the generated test names, so they must stay distinct and
// hold only letters, digits and underscores, as googletest demands.
const char* KindName(TKind k) { return k == kDisk ? "disk" : k == kMemory ? "memory" : "pack"; }

class TFileApiTest : public TFileTest, public ::testing::WithParamInterface<TKind> {
 protected:
  // Makes "data.bin" readable through the given kind of file, holding bytes.
  void Provide(const std::string& bytes) {
    // The memory case registers a pointer into this member, not into the caller's temporary
    // string, so the bytes stay put for the whole test. Don't change the member after Provide.
    mBytes = bytes;
    switch (GetParam()) {
      case kDisk:
        WriteBytes(Path("assets/data.bin"), bytes);
        MountFolder("assets", TStr());
        break;
      case kMemory:
        // Registered with a capital D but opened as "data.bin", here and in the pack, so each run
        // also relies on names ignoring case.
        RegisterMemoryFile("Data.bin", mBytes.data(), (u32)mBytes.size());
        break;
      case kPack:
        WriteBytes(Path("assets/a.qop"), BuildPack({{"Data.bin", bytes}}));
        MountFolder("assets", TStr());
        break;
    }
  }
  std::string mBytes;
};

TEST_P(TFileApiTest, GetCReturnsEveryByteThenMinusOne) {
  // The explicit length of 5 keeps the zero byte and the "z" behind it, which a plain C string
  // would lose.
  Provide(std::string("ab\xff\0z", 5));
  TFile* f = FileOpen("data.bin", 0);
  ASSERT_NE(f, nullptr) << KindName(GetParam());
  std::string got;
  // The result must stay an int until it is compared: the byte 0xFF comes back as 255, but in a
  // signed char it would equal -1 and end the loop after "ab".
  for (int c; (c = FileGetC(f)) != -1;) got += (char)c;
  EXPECT_EQ(got, mBytes) << KindName(GetParam());
  EXPECT_TRUE(FileEof(f));
  EXPECT_EQ(FileGetC(f), -1);
  FileClose(f);
}

TEST_P(TFileApiTest, UngetCGivesTheSameByteAgainOnlyOnce) {
  Provide("xyz");
  TFile* f = FileOpen("data.bin", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FileGetC(f), 'x');
  EXPECT_EQ(FileGetC(f), 'y');
  FileUngetC(f);
  EXPECT_EQ(FileGetC(f), 'y') << KindName(GetParam());
  EXPECT_EQ(FileGetC(f), 'z');
  FileClose(f);
}

TEST_P(TFileApiTest, LengthLeavesThePositionWhereItWas) {
  Provide("0123456789");
  TFile* f = FileOpen("data.bin", 0);
  ASSERT_NE(f, nullptr);
  FileSeek(f, 3, kSeekStart);
  EXPECT_EQ(f->Length(), 10);
  EXPECT_EQ(FileTell(f), 3) << KindName(GetParam());
  EXPECT_EQ(FileGetC(f), '3');
  FileClose(f);
}

// Length measures as a seek to the end and back to where the file was would, and leaves
// the end flag as those seeks leave it: a disk file's seeks clear it, a memory block's and
// a pack entry's keep it at their end.
TEST_P(TFileApiTest, LengthLeavesTheEndFlagAsASeekToTheEndAndBackDoes) {
  Provide("ab");
  TFile* f = FileOpen("data.bin", 0);
  ASSERT_NE(f, nullptr);
  // Asks for 8 bytes where 2 exist, which raises the end flag. Both halves of the test start from
  // this state, so their flags can be compared.
  const auto readIntoTheEnd = [f] {
    u8 buf[8];
    FileSeek(f, 0, kSeekStart);
    ASSERT_EQ(FileRead(f, buf, 8), 2);
    ASSERT_TRUE(FileEof(f));
  };
  readIntoTheEnd();
  // This is 2, the end itself, so the second seek lands on the end again; that is why a memory
  // block and a pack entry still show the flag.
  const i32 at = FileTell(f);
  FileSeek(f, 0, kSeekEnd);
  FileSeek(f, at, kSeekStart);
  const bool afterSeeks = FileEof(f);
  EXPECT_EQ(afterSeeks, GetParam() != kDisk) << KindName(GetParam());
  readIntoTheEnd();
  EXPECT_EQ(f->Length(), 2);
  EXPECT_EQ(FileEof(f), afterSeeks) << KindName(GetParam());
  EXPECT_EQ(FileTell(f), 2);
  EXPECT_EQ(FileGetC(f), -1) << KindName(GetParam());
  EXPECT_TRUE(FileEof(f)) << KindName(GetParam());
  FileClose(f);
}

TEST_P(TFileApiTest, EofTurnsTrueOnlyAfterAReadRanIntoTheEnd) {
  Provide("ab");
  TFile* f = FileOpen("data.bin", 0);
  ASSERT_NE(f, nullptr);
  u8 buf[8];
  EXPECT_EQ(FileRead(f, buf, 2), 2);
  // Both bytes are read but nothing has asked for more, so disk and pack don't report the end yet.
  // For a memory block the flag is left unchecked at this point.
  if (GetParam() != kMemory) {
    EXPECT_FALSE(FileEof(f)) << KindName(GetParam());
  }
  EXPECT_EQ(FileRead(f, buf, 8), 0);
  EXPECT_TRUE(FileEof(f)) << KindName(GetParam());
  FileClose(f);
}

TEST_P(TFileApiTest, GetSKeepsLineBreaksAndReturnsAnUnterminatedLastLine) {
  Provide("one\ntwo\rthree");
  TFile* f = FileOpen("data.bin", 0);
  ASSERT_NE(f, nullptr);
  char line[64];
  std::vector<std::string> lines;
  // FileGetS returns the address of the closing zero, not the start of the line, and null once
  // nothing is left.
  while (char* end = FileGetS(f, line, sizeof line)) {
    EXPECT_EQ(*end, 0);
    lines.push_back(line);
  }
  // A lone CR ends a line just as LF does, and the break stays in the text.
  EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\r", "three"})) << KindName(GetParam());
  FileClose(f);
}

TEST_P(TFileApiTest, GetSSplitsALongLineAtTheBufferSize) {
  Provide("abcdefg\n");
  TFile* f = FileOpen("data.bin", 0);
  ASSERT_NE(f, nullptr);
  char line[4];
  // A buffer of 4 takes 3 characters and the closing zero; the rest of the line waits for the next
  // call.
  ASSERT_NE(FileGetS(f, line, 4), nullptr);
  EXPECT_STREQ(line, "abc");
  char one[1] = {'q'};
  // With room for the zero alone, the call succeeds, overwrites the "q" and takes no byte from the
  // file, so the next call goes on at "def".
  EXPECT_EQ(FileGetS(f, one, 1), one);
  EXPECT_STREQ(one, "");
  ASSERT_NE(FileGetS(f, line, 4), nullptr);
  EXPECT_STREQ(line, "def");
  FileClose(f);
}

TEST_P(TFileApiTest, TextModeDropsTheCrOfCrLfButBinaryIsExact) {
  Provide("a\r\nb");
  for (int mode : {0, 1}) {
    TFile* f = FileOpen("data.bin", mode);
    ASSERT_NE(f, nullptr);
    u8 buf[16];
    i32 n = FileRead(f, buf, sizeof buf);
    EXPECT_EQ(std::string((char*)buf, (size_t)n), mode == 0 ? "a\r\nb" : "a\nb")
        << KindName(GetParam()) << " mode " << mode;
    // Text mode hands out 3 bytes here, so Length is no measure of how many a text read will give.
    EXPECT_EQ(f->Length(), 4) << "Length counts stored bytes";
    FileClose(f);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TFileApiTest, ::testing::Values(kDisk, kMemory, kPack),
                         [](const auto& info) { return std::string(KindName(info.param)); });

TEST_F(TFileTest, OpenOfANameThatResolvesToNothingFailsAndCloseOfNullIsANoOp) {
  EXPECT_EQ(FileOpen("nothing/here.png", 0), nullptr);
  EXPECT_EQ(FileOpen("", 0), nullptr);
  FileClose(nullptr);
}

TEST_F(TFileTest, AClosedHandleAnswersWithItsDefaults) {
  // Never opened, so each call has to answer without any data behind it.
  TFile f;
  u8 b = 0;
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(FileIsClosed(&f));
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_EQ(f.Length(), 0);
  EXPECT_EQ(f.Read(&b, 1), 0);
  EXPECT_EQ(f.Write(&b, 1), 0);
  EXPECT_EQ(FileGetC(&f), -1);
}

TEST_F(TFileTest, WritingIntoTheUserFolderCreatesTheMissingFolders) {
  // Mode 2 opens for writing. Neither "save" nor "slot1" has been made by this test, so the open
  // has to make both.
  TFile* f = FileOpen("user:save/slot1/data.bin", 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FileWrite(f, (const u8*)"hi", 2), 2);
  FileClose(f);
  EXPECT_EQ(ReadBytes(Path("user/save/slot1/data.bin")), "hi");
  // Recorded on the write, so the read needs no access check.
  TFile* r = FileOpen("user:save/slot1/data.bin", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(FileGetC(r), 'h');
  FileClose(r);
}

TEST_F(TFileTest, FoldersOfARelativePathAreCreatedBelowTheWorkingFolder) {
  CreatePathFolders("rel/a/b.txt");
  EXPECT_TRUE(PathExists(Path("rel/a")));
  EXPECT_FALSE(PathExists(Path("rel/a/b.txt"))) << "the file name is never made a folder";
}

TEST_F(TFileTest, AppendModeAddsBehindTheOldBytes) {
  WriteBytes(Path("user/log.txt"), "ab");
  // Mode 4 appends; had the open emptied the file, just "cd" would be left.
  TFile* f = FileOpen("user:log.txt", 4);
  ASSERT_NE(f, nullptr);
  FileWrite(f, (const u8*)"cd", 2);
  FileClose(f);
  EXPECT_EQ(ReadBytes(Path("user/log.txt")), "abcd");
}

TEST_F(TFileTest, MemoryBlocksRefuseWritingButPackEntriesOpenAndWriteNothing) {
  static const char kBlock[] = "abc";
  RegisterMemoryFile("mem.txt", kBlock, 3);
  // The two kinds fail at different points: a memory block refuses the open, while a pack entry
  // gives a handle whose writes return 0. A handle that isn't null is therefore no proof that
  // writing works, and callers must look at the count FileWrite returns.
  EXPECT_EQ(FileOpen("mem.txt", 2), nullptr);
  WriteBytes(Path("assets/p.qop"), BuildPack({{"e.txt", "xyz"}}));
  MountFolder("assets", TStr());
  TFile* f = FileOpen("e.txt", 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FileWrite(f, (const u8*)"q", 1), 0);
  FileClose(f);
}

TEST_F(TFileTest, DiskSeekWithAnUnknownOriginSeeksFromTheStart) {
  WriteBytes(Path("assets/s.bin"), "0123456789");
  MountFolder("assets", TStr());
  TFile* f = FileOpen("s.bin", 0);
  ASSERT_NE(f, nullptr);
  FileSeek(f, 8, kSeekStart);
  // 7 is no known origin. Counted from the start it lands on "2"; counted from the current
  // position, 8, it would have reached the end at 10.
  FileSeek(f, 2, 7);
  EXPECT_EQ(FileGetC(f), '2');
  FileSeek(f, -1, kSeekEnd);
  EXPECT_EQ(FileGetC(f), '9');
  FileClose(f);
}

TEST_F(TFileTest, DiskTextModeKeepsALoneCr) {
  // One CR stands before another character and one is the last byte, where there is no next byte
  // to compare with LF. Both must stay.
  WriteBytes(Path("assets/t.txt"), "a\rb\r");
  MountFolder("assets", TStr());
  TFile* f = FileOpen("t.txt", 1);
  ASSERT_NE(f, nullptr);
  u8 buf[8];
  EXPECT_EQ(std::string((char*)buf, (size_t)FileRead(f, buf, 8)), "a\rb\r");
  FileClose(f);
}

TEST_F(TFileTest, AFolderCannotBeOpenedAsAFile) {
  mkdir(Path("assets/dir").c_str(), 0777);
  // The "::" prefix names a real path. POSIX lets a folder be opened for reading, so a successful
  // open call alone does not show that the path is a file.
  EXPECT_EQ(FileOpen((std::string("::") + Path("assets/dir")).c_str(), 0), nullptr);
}

TEST_F(TFileTest, GetCurrentDirIsTheWorkingFolder) {
  EXPECT_STREQ(GetCurrentDir().CStr(), mRoot.c_str());
}

}  // namespace
