// A pack that another program cuts short or rewrites while it is mounted: reads of its
// entries fail with the reason in the log, on any thread, and never end the process.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/flatfilemap.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"
#include "core/files/txmlnode.h"

namespace {

// Larger than a few pages, so a read goes on past a page the file no longer holds.
std::string LargeEntry() {
  std::string bytes(256 * 1024, 'x');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
  return bytes;
}

// A rewrite moves the file's modification time; one within the clock's tick may not, so
// the test moves it as a later rewrite would.
void MoveModifiedTime(const std::string& path) {
  const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void Rewrite(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);  // in place: the same file, no truncation
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  close(fd);
  MoveModifiedTime(path);
}

class PackChangeTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    mPack = Path("assets/a.qop");
    WriteBytes(mPack, BuildPack({{"big.bin", LargeEntry()}, {"level.xml", "<level><room name=\"hall\"/></level>"}}));
    MountFolder("assets", TStr());
  }
  std::string mPack;
};

// What happens to the pack while an entry is open, and how far the entry was read before.
struct TChange {
  const char* name;
  std::function<void(const std::string& pack)> change;
  // Pages past the new end vanish, which the next read meets. A rewrite leaves the pages
  // whole with other bytes, found as the read reaches the entry's end.
  bool vanishes;
  // What an entry opened later reads: empty while the pack is not whole (the open fails).
  std::string nowReads;
};
const TChange kChanges[] = {
    {"cut to nothing", [](const std::string& pack) { ASSERT_EQ(truncate(pack.c_str(), 0), 0); }, true, ""},
    {"cut inside the entry", [](const std::string& pack) { ASSERT_EQ(truncate(pack.c_str(), 20000), 0); }, true,
     ""},
    {"cut, then written again as long",
     [](const std::string& pack) {
       const std::string bytes = BuildPack({{"big.bin", std::string(LargeEntry().size(), 'z')}});
       ASSERT_EQ(truncate(pack.c_str(), 0), 0);
       WriteBytes(pack, bytes);
       MoveModifiedTime(pack);
     },
     false, std::string(LargeEntry().size(), 'z')},
    {"rewritten in place", [](const std::string& pack) { Rewrite(pack, BuildPack({{"big.bin", "changed"}})); },
     false, "changed"},
};

// Each reader of an open entry: a block read, byte by byte, and the text mode's line read.
struct TReader {
  const char* name;
  int mode;
  std::function<std::string(TFile*)> read;  // what the rest of the entry gave
  // Byte reads may give the zeros a page cut short reads as before the next page fails.
  bool zerosOfACutPage;
};
const TReader kReaders[] = {
    {"blocks", kFileReadBinary,
     [](TFile* f) {
       std::string out;
       u8 buffer[4096];
       for (i32 n; (n = FileRead(f, buffer, sizeof buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer), size_t(n));
       return out;
     },
     false},
    {"bytes", kFileReadText,
     [](TFile* f) {
       std::string out;
       for (i32 c; (c = FileGetC(f)) != -1;) out += char(c);
       return out;
     },
     true},
};

TEST_F(PackChangeTest, AnOpenEntryOfAPackChangedOnDiskFailsToReadWithTheReason) {
  const std::string whole = LargeEntry();
  for (const TChange& change : kChanges)
    for (const TReader& reader : kReaders) {
      const std::string what = std::string(change.name) + ", " + reader.name;
      WriteBytes(mPack, BuildPack({{"big.bin", whole}}));
      MountFolder("assets", TStr());
      TFile* f = FileOpen("big.bin", reader.mode);
      ASSERT_NE(f, nullptr) << what;
      u8 head[16];
      ASSERT_EQ(FileRead(f, head, sizeof head), 16) << what;
      const size_t logged = LogText().size();
      change.change(mPack);
      const std::string rest = reader.read(f);
      // Never the whole of the rest: a read that met the change gives nothing of it.
      EXPECT_LT(rest.size(), whole.size() - 16) << what;
      if (change.vanishes) {
        std::string held = rest;
        if (reader.zerosOfACutPage) {
          const size_t zeros = held.size() - (held.find_last_not_of('\0') + 1);
          EXPECT_LE(zeros, 4096u) << what;
          held.resize(held.size() - zeros);
        }
        EXPECT_TRUE(held == whole.substr(16, held.size()))
            << what << ": only bytes the pack held; " << held.size() << " read, the first zero at "
            << held.find('\0');
      }
      EXPECT_TRUE(FileEof(f)) << what;
      EXPECT_EQ(FileRead(f, head, sizeof head), 0) << what << ": and nothing after";
      // The handle itself says the end was a failure, and why.
      const std::string reason = "the pack changed on disk (" + mPack + ")";
      EXPECT_EQ(std::string(FileFailure(f) ? FileFailure(f) : "(ended)"), reason) << what;
      FileClose(f);
      const std::string log = LogText().substr(logged);
      EXPECT_NE(log.find("from flat file: " + reason), std::string::npos) << what << "\n" << log;
      // An entry opened later fails at once, with the same reason, until the pack is
      // mounted again; then it is read as the pack now holds it (a cut one holds it no more).
      TFile* later = FileOpen("big.bin", 0);
      EXPECT_EQ(later, nullptr) << what;
      EXPECT_EQ(GetOpenFailure(), reason) << what;
      if (later) FileClose(later);
      RemountFileSystem();
      later = FileOpen("big.bin", 0);
      if (change.nowReads.empty()) {
        EXPECT_EQ(later, nullptr) << what;
      } else {
        ASSERT_NE(later, nullptr) << what;
        EXPECT_TRUE(kReaders[0].read(later) == change.nowReads) << what;
      }
      if (later) FileClose(later);
    }
}

TEST_F(PackChangeTest, AReaderOfAnEntryOfAChangedPackFailsWithTheReason) {
  ASSERT_EQ(truncate(mPack.c_str(), 0), 0);
  TXmlNode root;
  EXPECT_FALSE(root.LoadFile("level.xml"));
  EXPECT_NE(LogText().find("from flat file: the pack changed on disk"), std::string::npos) << LogText();
}

// Binary records nearly always hold a zero byte, and games read them a few bytes at a
// time: the file system is asked in proportion to the bytes read, never per call, and
// reads of the whole entry ask the same whatever their step.
TEST_F(PackChangeTest, AnEntryReadInSmallStepsAsksTheFileSystemInProportionToItsBytes) {
  std::string records;
  for (u32 i = 0; records.size() < (1u << 20); ++i) records += LittleEndian32(i);
  WriteBytes(mPack, BuildPack({{"records.bin", records}}));
  MountFolder("assets", TStr());
  const u64 page = u64(sysconf(_SC_PAGESIZE));
  const u64 most = records.size() / page + records.size() / (64 * 1024) + 2;
  for (const i32 step : {1, 4, 16, 4096, i32(records.size())}) {
    TFile* f = FileOpen("records.bin", 0);
    ASSERT_NE(f, nullptr) << step;
    const u64 before = GetPackChecksOnThisThread();
    std::string got(records.size(), '\0');
    size_t at = 0;
    for (i32 n; at < got.size() && (n = FileRead(f, reinterpret_cast<u8*>(got.data() + at), step)) > 0;) at += size_t(n);
    const u64 checks = GetPackChecksOnThisThread() - before;
    EXPECT_EQ(FileFailure(f), nullptr) << step;
    FileClose(f);
    EXPECT_TRUE(got == records) << "reading " << step << " bytes a call";
    EXPECT_GE(checks, 1u) << "reading " << step << " bytes a call: the end is asked";
    EXPECT_LE(checks, most) << "reading " << step << " bytes a call";
  }
}

// Every reader of an entry whose pack is written over in place (the same directory, other
// bytes) is handed at most 64 KB and a page of the new bytes before a read fails with the
// reason: bytes, lines and blocks of any size alike.
TEST_F(PackChangeTest, EveryReaderOfAnEntryWrittenOverInPlaceIsHandedAtMost64KBOfTheNewBytes) {
  std::string old(1 << 20, 'a'), now(1 << 20, 'Z');
  for (size_t i = 63; i < old.size(); i += 64) old[i] = now[i] = '\n';
  const auto blocks = [](i32 size) {
    return [size](TFile* f) {
      std::string out, block(size_t(size), '\0');
      for (i32 n; (n = FileRead(f, reinterpret_cast<u8*>(block.data()), size)) > 0;) out.append(block, 0, size_t(n));
      return out;
    };
  };
  const auto bytes = [](TFile* f) {
    std::string out;
    for (i32 c; (c = FileGetC(f)) != -1;) out += char(c);
    return out;
  };
  const struct {
    const char* name;
    i32 mode;
    std::function<std::string(TFile*)> read;
  } kReaders[] = {
      {"bytes", kFileReadBinary, bytes},
      {"bytes in text mode", kFileReadText, bytes},
      {"bytes, each tenth given back and read again", kFileReadBinary,
       [](TFile* f) {
         std::string out;
         for (i32 c, n = 1; (c = FileGetC(f)) != -1; ++n) {
           if (n % 10 == 0) {
             FileUngetC(f);
             if ((c = FileGetC(f)) == -1) break;
           }
           out += char(c);
         }
         return out;
       }},
      {"lines", kFileReadText,
       [](TFile* f) {
         std::string out;
         char line[256];
         while (FileGetS(f, line, sizeof line)) out += line;
         return out;
       }},
      {"blocks of 1 byte", kFileReadBinary, blocks(1)},
      {"blocks of 100 bytes", kFileReadBinary, blocks(100)},
      {"blocks of 4 KB", kFileReadBinary, blocks(4096)},
      {"blocks of 64 KB", kFileReadBinary, blocks(65536)},
      {"blocks of 100 KB", kFileReadBinary, blocks(100000)},
      {"one block", kFileReadBinary, blocks(1 << 20)},
  };
  const size_t most = 64 * 1024 + size_t(sysconf(_SC_PAGESIZE));
  for (const auto& reader : kReaders) {
    WriteBytes(mPack, BuildPack({{"big.bin", old}}));
    MountFolder("assets", TStr());
    TFile* f = FileOpen("big.bin", reader.mode);
    ASSERT_NE(f, nullptr) << reader.name;
    u8 head[16];
    ASSERT_EQ(FileRead(f, head, sizeof head), 16) << reader.name;
    Rewrite(mPack, BuildPack({{"big.bin", now}}));
    const std::string rest = reader.read(f);
    const size_t handed = size_t(std::count(rest.begin(), rest.end(), 'Z'));
    EXPECT_LE(handed, most) << reader.name << ": " << rest.size() << " bytes read";
    EXPECT_LT(rest.size(), old.size() - 16) << reader.name;
    EXPECT_STREQ(FileFailure(f), ("the pack changed on disk (" + mPack + ")").c_str()) << reader.name;
    FileClose(f);
  }
}

// Binary data read in blocks of a page or more, or a byte at a time, asks about once a
// 64 KB and at the end, whatever zero bytes it holds: never once a block.
TEST_F(PackChangeTest, BinaryDataReadInBlocksOrBytesAsksOnceA64KB) {
  std::string records, hashed(1u << 20, '\0');
  for (u32 i = 0; records.size() < (1u << 20); ++i) records += LittleEndian32(i);
  for (size_t i = 0; i < hashed.size(); ++i) hashed[i] = char(u32(i) * 2654435761u >> 24);
  WriteBytes(mPack, BuildPack({{"records.bin", records}, {"hashed.bin", hashed}}));
  MountFolder("assets", TStr());
  const u64 most = (1u << 20) / (64 * 1024) + 2;
  for (const char* name : {"records.bin", "hashed.bin"})
    for (const i32 step : {0, i32(sysconf(_SC_PAGESIZE)), 4096, 10000, 65536}) {
      const std::string what = std::string(name) + (step ? ", blocks of " + std::to_string(step) : ", bytes");
      TFile* f = FileOpen(name, 0);
      ASSERT_NE(f, nullptr) << what;
      const u64 before = GetPackChecksOnThisThread();
      std::string got;
      if (step == 0) {
        for (i32 c; (c = FileGetC(f)) != -1;) got += char(c);
      } else {
        std::string block(size_t(step), '\0');
        for (i32 n; (n = FileRead(f, reinterpret_cast<u8*>(block.data()), step)) > 0;) got.append(block, 0, size_t(n));
      }
      const u64 checks = GetPackChecksOnThisThread() - before;
      EXPECT_EQ(FileFailure(f), nullptr) << what;
      FileClose(f);
      EXPECT_EQ(got.size(), size_t(1u << 20)) << what;
      EXPECT_GE(checks, 1u) << what << ": the end is asked";
      EXPECT_LE(checks, most) << what;
    }
}

// A pack cut inside a page reads as zeros from the cut to the page's end. A block read that
// ends in them asks (a few may pass, up to the read after them, which meets the vanished
// page): a block reader is handed fewer than 64 of them, and never takes them for the entry.
TEST_F(PackChangeTest, ABlockReaderIsHandedFewerThan64ZerosOfAPageCutShort) {
  const std::string whole = LargeEntry();
  // The entry starts 24 bytes into the pack; each cut lies in the last page a read touches.
  const struct {
    i32 block;
    off_t cut;
  } kCases[] = {{1000, 5100}, {4096, 8200}, {10000, 9000}};
  for (const auto& c : kCases) {
    WriteBytes(mPack, BuildPack({{"big.bin", whole}}));
    MountFolder("assets", TStr());
    TFile* f = FileOpen("big.bin", 0);
    ASSERT_NE(f, nullptr) << c.block;
    ASSERT_EQ(truncate(mPack.c_str(), c.cut), 0);
    std::string got, block(size_t(c.block), '\0');
    for (i32 n; (n = FileRead(f, reinterpret_cast<u8*>(block.data()), c.block)) > 0;) got.append(block, 0, size_t(n));
    const size_t zeros = got.size() - (got.find_last_not_of('\0') + 1);
    EXPECT_LT(zeros, 64u) << "blocks of " << c.block;
    EXPECT_TRUE(got.substr(0, got.size() - zeros) == whole.substr(0, got.size() - zeros)) << "blocks of " << c.block;
    EXPECT_NE(FileFailure(f), nullptr) << "blocks of " << c.block;
    FileClose(f);
  }
}

// A byte reader that reads the entry again from its start asks again at its end: a
// rewrite between the passes fails the second.
TEST_F(PackChangeTest, AByteReaderThatReadsAnEntryAgainAsksAgainAtItsEnd) {
  const std::string level = "<level><room name=\"hall\"/></level>";
  WriteBytes(mPack, BuildPack({{"level.xml", level}}));
  MountFolder("assets", TStr());
  TFile* f = FileOpen("level.xml", 0);
  ASSERT_NE(f, nullptr);
  const auto pass = [f] {
    std::string out;
    FileSeek(f, 0, kSeekStart);
    for (i32 c; (c = FileGetC(f)) != -1;) out += char(c);
    return out;
  };
  EXPECT_EQ(pass(), level);
  EXPECT_EQ(FileFailure(f), nullptr);
  Rewrite(mPack, BuildPack({{"level.xml", std::string(level.size(), 'Z')}}));
  EXPECT_NE(pass(), std::string(level.size(), 'Z'));
  EXPECT_NE(FileFailure(f), nullptr);
  FileClose(f);
}

// A reader that steps back over the entry's last bytes again and again asks once a pass.
TEST_F(PackChangeTest, RereadingAnEntrysTailAsksOnceAPassOfTheEntry) {
  TFile* f = FileOpen("level.xml", 0);
  ASSERT_NE(f, nullptr);
  const i32 size = f->Length();
  const u64 before = GetPackChecksOnThisThread();
  u8 tail[4];
  for (int i = 0; i < 1000; ++i) {
    FileSeek(f, -4, kSeekEnd);
    ASSERT_EQ(FileRead(f, tail, 4), 4);
  }
  EXPECT_LE(GetPackChecksOnThisThread() - before, u64(1000 * 4 / size + 1));
  // A cut is still found by a pass that reaches the end.
  ASSERT_EQ(truncate(mPack.c_str(), 0), 0);
  FileSeek(f, 0, kSeekStart);
  std::vector<u8> all(size_t(size) + 1);
  EXPECT_EQ(FileRead(f, all.data(), size + 1), 0);
  EXPECT_NE(FileFailure(f), nullptr);
  FileClose(f);
}

// The reads may run on any thread: a bus error is a signal of the thread that read.
TEST_F(PackChangeTest, AnEntryReadOnAnotherThreadAsThePackIsCutFailsThere) {
  TFile* f = FileOpen("big.bin", 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(truncate(mPack.c_str(), 0), 0);
  i32 read = -1;
  std::thread([&] {
    std::vector<u8> buffer(LargeEntry().size());
    read = FileRead(f, buffer.data(), i32(buffer.size()));
  }).join();
  EXPECT_EQ(read, 0);
  FileClose(f);
}

// A thread that blocks every signal (a loader leaving them to the main thread) cannot have
// a bus error caught: the kernel would end the process at the first page of a cut pack.
// Its reads give an entry's bytes as any thread's do, and fail with the reason once the
// pack is cut, whether the entry was opened there or on another thread.
std::string ReadOnAThreadThatBlocksSignals(const std::string& pack) {
  TFile* before = FileOpen("big.bin", 0);  // opened here, read there
  if (!before) return "big.bin did not open";
  std::string verdict;
  std::thread([&] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    TFile* text = FileOpen("lines.txt", kFileReadText);
    std::string lines;
    for (i32 c; text && (c = FileGetC(text)) != -1;) lines += char(c);
    if (text) FileClose(text);
    if (lines != "one\ntwo\n") verdict += "lines.txt read \"" + lines + "\"; ";
    TFile* whole = FileOpen("big.bin", 0);
    if (!whole || kReaders[0].read(whole) != LargeEntry()) verdict += "big.bin did not read whole; ";
    if (whole) FileClose(whole);
    TFile* during = FileOpen("big.bin", 0);
    u8 head[16];
    if (!during || FileRead(during, head, 16) != 16) verdict += "the head did not read; ";
    if (truncate(pack.c_str(), 20000) != 0) verdict += "no cut; ";
    const std::string reason = "the pack changed on disk (" + pack + ")";
    for (TFile* f : {before, during}) {
      const std::string rest = f ? kReaders[0].read(f) : "";
      if (rest.size() >= LargeEntry().size() - 16 || std::string(FileFailure(f) ? FileFailure(f) : "") != reason)
        verdict += "a read of the cut pack gave " + std::to_string(rest.size()) + " bytes and \"" +
                   (FileFailure(f) ? FileFailure(f) : "no failure") + "\"; ";
      if (f) FileClose(f);
    }
  }).join();
  return verdict.empty() ? "as other threads do" : verdict;
}

TEST_F(PackChangeTest, AThreadThatBlocksBusErrorsReadsEntriesAndFailsOnACutPackAsOtherThreadsDo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteBytes(mPack, BuildPack({{"big.bin", LargeEntry()}, {"lines.txt", "one\r\ntwo\r\n"}}));
  MountFolder("assets", TStr());
  EXPECT_EXIT(
      {
        fprintf(stderr, "%s\n", ReadOnAThreadThatBlocksSignals(mPack).c_str());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^as other threads do\n$");
}

// A pack mounted again after the change is read as it now is.
TEST_F(PackChangeTest, APackMountedAgainAfterTheChangeReadsAsItNowIs) {
  ASSERT_EQ(truncate(mPack.c_str(), 0), 0);
  EXPECT_EQ(FileOpen("level.xml", 0), nullptr);
  WriteBytes(mPack, BuildPack({{"level.xml", "<level/>"}}));
  MountFolder("assets", TStr());
  TFile* f = FileOpen("level.xml", 0);
  ASSERT_NE(f, nullptr);
  char text[16] = {};
  EXPECT_EQ(FileRead(f, reinterpret_cast<u8*>(text), 15), 8);
  EXPECT_STREQ(text, "<level/>");
  FileClose(f);
}

// The guard only answers for the packs' mappings: a bus error of any other mapping ends
// the process as it would have without it.
TEST_F(PackChangeTest, ABusErrorOutsideThePacksStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Mounting the pack put the guard in place.
  const std::string other = Path("other.bin");
  WriteBytes(other, std::string(64 * 1024, 'o'));
  EXPECT_DEATH(
      {
        const int fd = open(other.c_str(), O_RDONLY);
        const u8* view = static_cast<const u8*>(mmap(nullptr, 64 * 1024, PROT_READ, MAP_PRIVATE, fd, 0));
        if (ftruncate(open(other.c_str(), O_WRONLY), 0) != 0) _exit(0);
        volatile u8 byte = view[32 * 1024];
        (void)byte;
        _exit(0);
      },
      "");
}

}  // namespace
