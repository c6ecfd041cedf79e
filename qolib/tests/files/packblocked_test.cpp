// A thread that blocks SIGBUS (a loader leaving signals to the main thread) cannot have a
// fault caught: the kernel ends the process at the first page of a cut pack it touches.
// There a pack entry reads what any other thread reads (the version the entry was opened
// from, off the pack's mapping), fails as they fail when the pack is cut or written over,
// and costs a copy a 128 KB, not a system call a read.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/flatfilemap.h"
#include "core/files/mappingcopy.h"
#include "core/files/tfile.h"

// Named: a unity build puts the file tests' unnamed namespaces together.
namespace packblocked {
namespace {

constexpr size_t kEntryBytes = 256 * 1024;

// Every byte value, zeros and CRs among them, in no order a reader could rely on.
std::string EntryBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(u32(i) * 2654435761u >> 24);
  return bytes;
}

std::string WithoutCr(std::string bytes) {
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
  return bytes;
}

// The copies the blocking threads of OnABlockingThread made, all told: what tells the road
// they took.
std::atomic<u64> gBlockingCopies{0};

// Runs body on a thread of its own that blocks every signal.
std::string OnABlockingThread(const std::function<std::string()>& body) {
  std::string verdict;
  std::thread([&] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    verdict = body();
    gBlockingCopies += GetMappingCopiesOnThisThread();
  }).join();
  return verdict;
}

// Why this machine cannot take the copy road, or "" where it can: process_vm_readv on the
// process itself, asked of the kernel directly (a container's seccomp profile may refuse
// it). Where it works, a blocking thread must copy; the readers' own record of a refusal
// is what the tests check, not what they go by.
std::string CopiesRefusedHere() {
  const u64 probe = 1;
  u64 copy = 0;
  iovec local{&copy, sizeof copy}, remote{const_cast<u64*>(&probe), sizeof probe};
  if (syscall(SYS_process_vm_readv, getpid(), &local, 1, &remote, 1, 0) == ssize_t(sizeof probe) && copy == probe)
    return "";
  return std::string("process_vm_readv on this very process fails on this machine (") + strerror(errno) +
         "): the copy road cannot be taken here";
}

// The two roads of a thread that blocks SIGBUS: copies of the mapping made by the kernel,
// and reads of the pack's file where the system refuses such copies (made so on purpose by
// a seccomp filter, in a child process).
enum class TRoad { kCopies, kFile };
const char* RoadName(TRoad road) { return road == TRoad::kCopies ? "the copy road" : "the file road"; }

// Refuses process_vm_readv to this process from now on, as a container's profile does.
std::string RefuseCopies() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_process_vm_readv, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    return std::string("no seccomp filter: ") + strerror(errno) + "; ";
  return "";
}

// Whether the blocking threads so far took the road: copies made and none refused, or
// copies refused (so the pack's file read).
std::string RoadTaken(TRoad road) {
  if (road == TRoad::kFile) return MappingCopiesRefused() ? "" : "copies were not refused; ";
  if (MappingCopiesRefused()) return "copies were refused; ";
  return gBlockingCopies > 0 ? "" : "no copies were made; ";
}

// A body whose thread would end the process if it touched a cut page, in a child process
// on the road given: it must come back with "ok", the road taken.
void ExpectOkInAChild(TRoad road, const std::function<std::string()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string verdict = road == TRoad::kFile ? RefuseCopies() : "";
        if (verdict.empty()) verdict = body();
        if (verdict == "ok") verdict = RoadTaken(road);
        fprintf(stderr, "%s\n", verdict.empty() ? "ok" : verdict.c_str());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^ok\n$")
      << RoadName(road);
}

// Runs body in a child on each road this machine has; the copy road is skipped, naming the
// machine's condition, only where the kernel refuses the copies.
void ExpectOkOnEachRoad(const std::function<std::string()>& body) {
  ExpectOkInAChild(TRoad::kFile, body);
  const std::string refused = CopiesRefusedHere();
  if (!refused.empty()) GTEST_SKIP() << refused;
  ExpectOkInAChild(TRoad::kCopies, body);
}

std::string Failure(TFile* f) { return FileFailure(f) ? FileFailure(f) : ""; }

// Reads the rest of an open entry.
struct TReader {
  const char* name;
  i32 mode;
  std::function<std::string(TFile*)> read;
};
std::function<std::string(TFile*)> Blocks(i32 size) {
  return [size](TFile* f) {
    std::string out, block(size_t(size), '\0');
    for (i32 n; (n = FileRead(f, reinterpret_cast<u8*>(block.data()), size)) > 0;) out.append(block, 0, size_t(n));
    return out;
  };
}
std::string Bytes(TFile* f) {
  std::string out;
  for (i32 c; (c = FileGetC(f)) != -1;) out += char(c);
  return out;
}
const TReader kReaders[] = {
    {"bytes", kFileReadBinary, Bytes},
    {"bytes in text mode", kFileReadText, Bytes},
    {"4 bytes a call", kFileReadBinary, Blocks(4)},
    {"4 KB a call in text mode", kFileReadText, Blocks(4096)},
    {"one block", kFileReadBinary, Blocks(i32(kEntryBytes))},
};

class PackBlockedTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    gBlockingCopies = 0;
    mPack = Path("assets/a.qop");
    Mount(EntryBytes(kEntryBytes));
  }
  void Mount(const std::string& bytes) {
    WriteBytes(mPack, BuildPack({{"big.bin", bytes}}));
    MountFolder("assets", TStr());
  }
  std::string Reason() const { return "the pack changed on disk (" + mPack + ")"; }
  std::string mPack;
};

// A pack replaced by a new one written beside it and renamed over it (the safe road), or
// deleted: an entry opened before reads the old bytes whole, wherever it was opened, and
// whether it read a little before or nothing.
TEST_F(PackBlockedTest, AnEntryOpenedBeforeItsPackWasReplacedOrDeletedReadsTheOldBytesWhole) {
  if (const std::string refused = CopiesRefusedHere(); !refused.empty()) GTEST_SKIP() << refused;
  const std::string whole = EntryBytes(kEntryBytes);
  const struct {
    const char* name;
    std::function<bool(const std::string& pack)> change;
  } kChanges[] = {
      {"a new pack renamed over it",
       [](const std::string& pack) {
         WriteBytes(pack + ".new", BuildPack({{"big.bin", std::string(kEntryBytes, 'n')}}));
         return rename((pack + ".new").c_str(), pack.c_str()) == 0;
       }},
      {"deleted", [](const std::string& pack) { return unlink(pack.c_str()) == 0; }},
  };
  for (const auto& change : kChanges)
    for (const TReader& reader : kReaders)
      for (const bool openedThere : {false, true})
        for (const i32 head : {0, 16}) {
          const std::string what = std::string(change.name) + ", " + reader.name + (openedThere ? ", opened there" : ", opened here") +
                                   ", " + std::to_string(head) + " bytes read before";
          Mount(whole);
          TFile* here = FileOpen("big.bin", reader.mode);
          ASSERT_NE(here, nullptr) << what;
          const std::string expected = (reader.mode == kFileReadText ? WithoutCr(whole) : whole).substr(size_t(head));
          const std::string verdict = OnABlockingThread([&]() -> std::string {
            TFile* f = openedThere ? FileOpen("big.bin", reader.mode) : here;
            if (!f) return "did not open";
            std::string got(size_t(head), '\0');
            if (head && FileRead(f, reinterpret_cast<u8*>(got.data()), head) != head) return "the head did not read";
            if (!change.change(mPack)) return "no change";
            got = reader.read(f);
            std::string verdict = got == expected ? "" : "read " + std::to_string(got.size()) + " bytes, not the old ones; ";
            if (!FileEof(f) || !Failure(f).empty()) verdict += "ended in \"" + Failure(f) + "\"";
            if (f != here) FileClose(f);
            return verdict.empty() ? "whole" : verdict;
          });
          FileClose(here);
          EXPECT_EQ(verdict, "whole") << what;
        }
  EXPECT_EQ(RoadTaken(TRoad::kCopies), "");
}

// A pack cut short or written over in place under an open entry: the blocking thread's
// read fails with the reason, in the log too, as another thread's does, and is handed no
// more of the change than another thread is (a cut page's zeros, 64 KB of new bytes).
TEST_F(PackBlockedTest, AnEntryOfAPackCutOrWrittenOverInPlaceFailsWithTheReasonAsOnOtherThreads) {
  ExpectOkOnEachRoad([this] {
    const std::string whole = EntryBytes(kEntryBytes);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const struct {
      const char* name;
      std::function<bool(const std::string& pack)> change;
      size_t mostChanged;  // bytes read that differ from the entry's
    } kChanges[] = {
        {"cut to nothing", [](const std::string& pack) { return truncate(pack.c_str(), 0) == 0; }, 0},
        {"cut inside the entry", [](const std::string& pack) { return truncate(pack.c_str(), 20000) == 0; }, page},
        {"cut inside its last page",
         [](const std::string& pack) { return truncate(pack.c_str(), off_t(kEntryBytes)) == 0; }, page},
        {"written over in place",
         [](const std::string& pack) {
           const std::string now = BuildPack({{"big.bin", std::string(kEntryBytes, 'Z')}});
           const int fd = open(pack.c_str(), O_WRONLY);
           const bool written = fd >= 0 && pwrite(fd, now.data(), now.size(), 0) == ssize_t(now.size());
           if (fd >= 0) close(fd);
           const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
           return written && utimensat(AT_FDCWD, pack.c_str(), times, 0) == 0;
         },
         64 * 1024 + page},
    };
    std::string verdict;
    for (const auto& change : kChanges)
      for (const TReader& reader : kReaders) {
        const std::string what = std::string(change.name) + ", " + reader.name + ": ";
        Mount(whole);
        const size_t logged = LogText().size();
        const std::string expected = reader.mode == kFileReadText ? WithoutCr(whole) : whole;
        verdict += OnABlockingThread([&]() -> std::string {
          TFile* f = FileOpen("big.bin", reader.mode);
          if (!f) return what + "did not open; ";
          std::string got(16, '\0');
          if (FileRead(f, reinterpret_cast<u8*>(got.data()), 16) != 16 || !change.change(mPack))
            return what + "no head or no change; ";
          got = reader.read(f);
          size_t changed = 0;
          for (size_t i = 0; i < got.size(); ++i) changed += got[i] != expected[16 + i];
          std::string wrong;
          if (got.size() >= expected.size() - 16) wrong += "read to the end; ";
          if (changed > change.mostChanged) wrong += std::to_string(changed) + " bytes not the entry's; ";
          if (!FileEof(f) || Failure(f) != Reason()) wrong += "ended in \"" + Failure(f) + "\"; ";
          FileClose(f);
          return wrong.empty() ? "" : what + wrong;
        });
        if (LogText().find("from flat file: " + Reason(), logged) == std::string::npos) verdict += what + "not logged; ";
      }
    return verdict.empty() ? "ok" : verdict;
  });
}

// However an entry is read (bytes, records, blocks, lines; seeks, steps back, text mode's
// dropped CRs; across the blocking thread's 128 KB copies), it reads the same there as on a
// thread that takes signals: its bytes, positions and ends.
TEST_F(PackBlockedTest, EveryWayOfReadingAnEntryGivesWhatASignalTakingThreadGets) {
  const auto at = [](TFile* f) { return "@" + std::to_string(FileTell(f)) + (FileEof(f) ? "e" : "") + " "; };
  const auto take = [](TFile* f, i32 size) {
    std::string block(size_t(size), '\0');
    const i32 n = FileRead(f, reinterpret_cast<u8*>(block.data()), size);
    return std::to_string(n) + ":" + block.substr(0, size_t(std::max(n, 0)));
  };
  const TReader kWays[] = {
      {"bytes", kFileReadBinary, Bytes},
      {"bytes in text mode", kFileReadText, Bytes},
      {"4 bytes a call", kFileReadBinary, Blocks(4)},
      {"4 KB a call", kFileReadBinary, Blocks(4096)},
      {"3 bytes a call in text mode", kFileReadText, Blocks(3)},
      {"65,535 bytes a call in text mode", kFileReadText, Blocks(65535)},
      {"100 KB a call", kFileReadBinary, Blocks(100 * 1024)},
      {"lines", kFileReadText,
       [](TFile* f) {
         std::string out;
         char line[300];
         while (FileGetS(f, line, sizeof line)) out += std::string(line) + "|";
         return out;
       }},
      {"bytes, each seventh given back and read again", kFileReadText,
       [](TFile* f) {
         std::string out;
         for (i32 c, n = 1; (c = FileGetC(f)) != -1; ++n) {
           if (n % 7 == 0) {
             FileUngetC(f);
             c = FileGetC(f);
           }
           out += char(c);
         }
         return out;
       }},
      {"seeks and reads across the copies", kFileReadBinary,
       [&](TFile* f) {
         std::string out;
         const struct {
           i32 offset, origin, size;
         } kSteps[] = {{-10, kSeekEnd, 20},     {0, kSeekStart, 4},        {65530, kSeekStart, 12},
                       {-65540, kSeekCurrent, 100}, {70000, kSeekStart, 1}, {-1, kSeekCurrent, 2},
                       {1 << 30, kSeekStart, 4}, {-5, kSeekStart, 4},      {131071, kSeekStart, 65538},
                       {5, kSeekStart, 0},       {-1, kSeekEnd, 1},        {-200000, kSeekEnd, 4096}};
         for (const auto& step : kSteps) {
           FileSeek(f, step.offset, step.origin);
           out += at(f) + take(f, step.size) + at(f);
           const i32 c = FileGetC(f);
           out += std::to_string(c) + at(f);
         }
         return out;
       }},
      {"seeks and bytes in text mode", kFileReadText,
       [&](TFile* f) {
         std::string out;
         for (const i32 to : {65535, 13, 65536, 262140, 0, 131072}) {
           FileSeek(f, to, kSeekStart);
           for (int i = 0; i < 600; ++i) out += std::to_string(FileGetC(f)) + ",";
           out += at(f) + take(f, 5) + at(f);
         }
         return out;
       }},
  };
  for (const auto& way : kWays) {
    TFile* f = FileOpen("big.bin", way.mode);
    ASSERT_NE(f, nullptr) << way.name;
    const std::string taking = way.read(f) + at(f) + Failure(f);
    FileClose(f);
    const std::string blocking = OnABlockingThread([&] {
      TFile* g = FileOpen("big.bin", way.mode);
      const std::string got = g ? way.read(g) + at(g) + Failure(g) : "did not open";
      FileClose(g);
      return got;
    });
    EXPECT_GT(taking.size(), 1000u) << way.name;
    EXPECT_TRUE(blocking == taking) << way.name << ": " << blocking.size() << " against " << taking.size()
                                    << " characters, the first difference at "
                                    << std::mismatch(blocking.begin(), blocking.end(), taking.begin(), taking.end()).first -
                                           blocking.begin();
  }
  // Where this machine lets a process copy its own memory, that is the road taken.
  if (CopiesRefusedHere().empty()) {
    EXPECT_EQ(RoadTaken(TRoad::kCopies), "");
  }
}

// A reader a byte, 4 bytes or 4 KB at a time pays one copy a 128 KB on a blocking thread, and
// asks the pack as often as on another thread; a thread that takes signals copies nothing.
TEST_F(PackBlockedTest, ABlockingThreadCopiesTheEntryOnceA128KBWhateverItsSteps) {
  if (const std::string refused = CopiesRefusedHere(); !refused.empty()) GTEST_SKIP() << refused;
  const std::string records = EntryBytes(1u << 20);
  Mount(records);
  const u64 copiesAtMost = records.size() / (128 * 1024) + 2, checksAtMost = records.size() / (64 * 1024) + 2;
  for (const i32 step : {0, 4, 4096}) {
    const std::string what = step ? std::to_string(step) + " bytes a call" : "bytes";
    const auto read = [&] {
      TFile* f = FileOpen("big.bin", kFileReadBinary);
      const u64 copies = GetMappingCopiesOnThisThread(), checks = GetPackChecksOnThisThread();
      const std::string got = f ? (step ? Blocks(step)(f) : Bytes(f)) : "";
      FileClose(f);
      return std::make_tuple(got == records, GetMappingCopiesOnThisThread() - copies, GetPackChecksOnThisThread() - checks);
    };
    const auto [takingWhole, takingCopies, takingChecks] = read();
    bool blockingWhole = false;
    u64 blockingCopies = 0, blockingChecks = 0;
    OnABlockingThread([&] {
      std::tie(blockingWhole, blockingCopies, blockingChecks) = read();
      return "";
    });
    EXPECT_TRUE(takingWhole && blockingWhole) << what;
    EXPECT_EQ(takingCopies, 0u) << what;
    EXPECT_GE(blockingCopies, 1u) << what;
    EXPECT_LE(blockingCopies, copiesAtMost) << what;
    EXPECT_LE(blockingChecks, std::max<u64>(takingChecks, checksAtMost)) << what;
  }
  EXPECT_FALSE(MappingCopiesRefused());
}

// The copies name the process by its id, asked once: a child forked after a blocking
// thread copied reads its own memory, where a pack mapped in the child alone lies.
TEST_F(PackBlockedTest, AForkedChildCopiesFromItsOwnMemory) {
  if (const std::string refused = CopiesRefusedHere(); !refused.empty()) GTEST_SKIP() << refused;
  ASSERT_EQ(OnABlockingThread([] {
              TFile* f = FileOpen("big.bin", kFileReadBinary);
              const std::string got = f ? Blocks(4096)(f) : "";
              FileClose(f);
              return got == EntryBytes(kEntryBytes) ? "whole" : "not whole";
            }),
            "whole");
  GTEST_FLAG_SET(death_test_style, "fast");  // forked, not started again
  EXPECT_EXIT(
      {
        const std::string mine(kEntryBytes, 'c');
        WriteBytes(Path("assets/child.qop"), BuildPack({{"child.bin", mine}}));
        MountFolder("assets", TStr());
        gBlockingCopies = 0;
        std::string verdict = OnABlockingThread([&] {
          TFile* f = FileOpen("child.bin", kFileReadBinary);
          const std::string got = f ? Blocks(4096)(f) : "";
          const std::string failure = f ? Failure(f) : "did not open";
          FileClose(f);
          return got == mine ? "ok" : "read " + std::to_string(got.size()) + " bytes: " + failure;
        });
        if (verdict == "ok" && !RoadTaken(TRoad::kCopies).empty()) verdict = RoadTaken(TRoad::kCopies);
        fprintf(stderr, "%s\n", verdict.c_str());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^ok\n$");
}

// A pack's directory read as mounting reads it (an entry over the whole mapping, a few
// bytes at a time) on a blocking thread while the file is cut: a failed read with the
// reason, never the end of the process.
TEST_F(PackBlockedTest, AWholeMappingReadOnABlockingThreadWhileTheFileIsCutFailsWithTheReason) {
  ExpectOkOnEachRoad([this] {
    std::vector<TPackEntry> entries;
    for (int i = 0; i < 20000; ++i) entries.push_back({"entry" + std::to_string(i) + ".bin", "data"});
    const std::string pack = BuildPack(entries);
    std::string verdict;
    for (const off_t cutAt : {off_t(0), off_t(100), off_t(70000)})
      for (const bool cutBeforeTheFirstRead : {true, false}) {
        WriteBytes(mPack, pack);
        auto mapping = std::make_shared<TFileMapData>();
        if (!mapping->Open(mPack.c_str())) return std::string("not mapped");
        verdict += OnABlockingThread([&]() -> std::string {
          const std::string what = "cut at " + std::to_string(cutAt) + (cutBeforeTheFirstRead ? " before" : " after") +
                                   " the first read: ";
          TFile f;
          f.OpenPackEntry(mapping, 0, mapping->GetSize(), "the directory");
          u8 magic[8];
          if (cutBeforeTheFirstRead && truncate(mPack.c_str(), cutAt) != 0) return what + "no cut; ";
          const bool headRead = f.Read(magic, 8) == 8;
          if (!cutBeforeTheFirstRead && (!headRead || truncate(mPack.c_str(), cutAt) != 0)) return what + "no cut; ";
          size_t names = 0;
          for (u8 length = 0, name[256], numbers[8]; f.Read(&length, 1) == 1 && f.Read(name, length) == length &&
                                                     f.Read(numbers, 4) == 4 && f.Read(numbers + 4, 4) == 4;)
            ++names;
          if (names == entries.size()) return what + "read the whole directory; ";
          return f.GetFailure() == Reason() ? "" : what + "ended in \"" + f.GetFailure() + "\"; ";
        });
      }
    return verdict.empty() ? "ok" : verdict;
  });
}

// Where the system refuses copies from the process's own memory (a container's seccomp
// profile), a blocking thread reads the very file mapped instead, as fast, and a cut still
// fails with the reason.
TEST_F(PackBlockedTest, WhereCopiesAreRefusedABlockingThreadReadsThePacksFile) {
  ExpectOkInAChild(TRoad::kFile, [this] {
    const std::string whole = EntryBytes(kEntryBytes);
    std::string verdict;
    for (const TReader& reader : kReaders) {
      const std::string expected = reader.mode == kFileReadText ? WithoutCr(whole) : whole;
      verdict += OnABlockingThread([&]() -> std::string {
        TFile* f = FileOpen("big.bin", reader.mode);
        const std::string got = f ? reader.read(f) : "";
        const bool ended = f && Failure(f).empty();
        FileClose(f);
        return got == expected && ended ? "" : std::string(reader.name) + " did not read whole; ";
      });
    }
    verdict += OnABlockingThread([&]() -> std::string {
      TFile* f = FileOpen("big.bin", kFileReadBinary);
      u8 head[16];
      if (!f || FileRead(f, head, 16) != 16 || truncate(mPack.c_str(), 20000) != 0) return "no head or no cut; ";
      const std::string rest = Blocks(4096)(f);
      const std::string failure = Failure(f);
      FileClose(f);
      return rest.size() < whole.size() - 16 && failure == Reason() ? "" : "the cut pack ended in \"" + failure + "\"; ";
    });
    return verdict.empty() ? "ok" : verdict;
  });
}

}  // namespace
}  // namespace packblocked
