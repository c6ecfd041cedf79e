// However a program sets its own SIGBUS handlers around the packs' mappings (before the
// first pack, after it, again later; chaining to the action sigaction gave it or not) and
// however many packs are mapped after: a read of a cut pack fails with its reason, a bus
// error outside the packs ends the process by SIGBUS once each handler ran (twice at
// most), and nothing loops. Each case runs in a child process started afresh, so the
// first pack it maps is the process's first.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "buslibrary/chaingiven.h"
#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

namespace {

// What a program's handler does with a bus error it did not cause.
enum class TKind {
  kChains,       // calls the action sigaction gave it (the default one: put back, and a sent SIGBUS sent again)
  kStops,        // does not chain: a fault puts the default action back, a sent SIGBUS is taken as handled
  kRaisesAgain,  // a crash reporter's way: puts back the action it was given, and raises a sent SIGBUS again
};

void Say(const char* text) {
  if (write(2, text, strlen(text)) < 0) _exit(7);
}

void PutDefaultBack() {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigaction(SIGBUS, &plain, nullptr);
}

// Two handlers of the program, A and B, each what the step that set it last asked; each
// says so on standard error as it runs.
template <char Name>
struct THandler {
  static inline TKind kind = TKind::kChains;
  static inline struct sigaction given = {};

  static void Run(int sig, siginfo_t* info, void* context) {
    const char ran[] = {'h', 'a', 'n', 'd', 'l', 'e', 'r', ' ', Name, ' ', 'r', 'a', 'n', '\n', 0};
    Say(ran);
    switch (kind) {
      case TKind::kChains:
        qoCallGivenBusAction(&given, sig, info, context);
        break;
      case TKind::kStops:
        if (info->si_code > 0) PutDefaultBack();
        break;
      case TKind::kRaisesAgain:
        sigaction(SIGBUS, &given, nullptr);
        if (info->si_code <= 0) raise(SIGBUS);
        break;
    }
  }
  static void Set(TKind how) {
    kind = how;
    struct sigaction action = {};
    action.sa_sigaction = Run;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &given);
  }
};

enum class TEnd { kFault, kSent };

struct TOrder {
  // P maps one more pack (the first is a.qop), M rewrites a.qop, mounts it again (which
  // maps it anew) and opens an entry of it, A a B b sets handler A or B chaining (capital) or not, R sets A
  // as a crash reporter, I ignores SIGBUS.
  const char* steps;
  TEnd end;
  bool survives;       // else ends by SIGBUS
  int runsA, runsB;    // for the last bus error: 0, or at least once and at most twice
};
const TOrder kOrders[] = {
    {"PBP", TEnd::kFault, false, 0, 1},
    {"PBP", TEnd::kSent, false, 0, 1},
    {"PBM", TEnd::kFault, false, 0, 1},
    {"PBPPP", TEnd::kSent, false, 0, 1},
    {"PBPBP", TEnd::kFault, false, 0, 1},
    {"PB", TEnd::kFault, false, 0, 1},
    {"AP", TEnd::kFault, false, 1, 0},
    {"APAP", TEnd::kFault, false, 1, 0},
    {"APAM", TEnd::kSent, false, 1, 0},
    {"APBP", TEnd::kFault, false, 1, 1},
    {"APBP", TEnd::kSent, false, 1, 1},
    {"APBPAP", TEnd::kFault, false, 1, 1},
    {"aPbP", TEnd::kSent, true, 0, 1},
    {"aPbP", TEnd::kFault, false, 0, 1},
    {"PaP", TEnd::kFault, false, 1, 0},
    {"PRP", TEnd::kFault, false, 1, 0},
    {"PRP", TEnd::kSent, false, 1, 0},
    {"IP", TEnd::kSent, true, 0, 0},
    {"IP", TEnd::kFault, false, 0, 0},
    {"PIP", TEnd::kSent, true, 0, 0},
    {"PIPBP", TEnd::kFault, false, 0, 1},
    {"RPRP", TEnd::kSent, false, 1, 0},
    {"RPRP", TEnd::kFault, false, 1, 0},
    {"RPR", TEnd::kSent, false, 1, 0},
    {"RPR", TEnd::kFault, false, 1, 0},
    {"PRPRP", TEnd::kSent, false, 1, 0},
    {"PRPRP", TEnd::kFault, false, 1, 0},
};

class PackGuardOrderTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  void MapPack(const std::string& name, char fill) {
    WriteBytes(Path(name), BuildPack({{name + ".txt", std::string(64 * 1024, fill)}}));
    OpenPackFile(gFileMap, ("::" + Path(name)).c_str());
  }

  // In the child: the steps, a read of a.qop cut under it, then the last bus error.
  void Run(const TOrder& order) {
    // A program without sanitizers starts with the default action.
    PutDefaultBack();
    char next = 'a';
    for (const char* step = order.steps; *step; ++step) switch (*step) {
        case 'P':
          MapPack(std::string(1, next++) + ".qop", 'p');
          break;
        case 'M': {
          const std::string pack = Path("a.qop");
          const std::string bytes = BuildPack({{"a.qop.txt", std::string(64 * 1024, 'm')}});
          const int fd = open(pack.c_str(), O_WRONLY);
          if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) _exit(4);
          close(fd);
          const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
          utimensat(AT_FDCWD, pack.c_str(), times, 0);
          OpenPackFile(gFileMap, ("::" + pack).c_str());
          TFile* f = FileOpen("a.qop.txt", 0);
          if (!f || FileGetC(f) != 'm') _exit(5);
          FileClose(f);
          break;
        }
        case 'A': THandler<'A'>::Set(TKind::kChains); break;
        case 'a': THandler<'A'>::Set(TKind::kStops); break;
        case 'R': THandler<'A'>::Set(TKind::kRaisesAgain); break;
        case 'B': THandler<'B'>::Set(TKind::kChains); break;
        case 'b': THandler<'B'>::Set(TKind::kStops); break;
        case 'I': signal(SIGBUS, SIG_IGN); break;
      }
    TFile* f = FileOpen("a.qop.txt", kFileReadBinary);
    if (!f || truncate(Path("a.qop").c_str(), 0) != 0) _exit(6);
    u8 buffer[4096];
    i32 total = 0;
    for (i32 n; (n = FileRead(f, buffer, sizeof buffer)) > 0;) total += n;
    fprintf(stderr, "read %d of the cut pack: %s\n", int(total), FileFailure(f) ? FileFailure(f) : "no failure");
    FileClose(f);
    Say("the last bus error\n");
    if (order.end == TEnd::kSent) {
      SendBusErrorFromAnotherProcess();
    } else {
      FaultInACutFileMapping(Path("other.bin"));
    }
    Say("still running\n");
    _exit(0);
  }
};

bool RanAsBounded(const std::string& after, const char* name, int expected) {
  const size_t runs = CountOf(after, std::string("handler ") + name + " ran");
  return expected == 0 ? runs == 0 : runs >= 1 && runs <= 2;
}

// What the child wrote on standard error, as a case wants it.
class TStderrAsWanted : public ::testing::MatcherInterface<const std::string&> {
 public:
  TStderrAsWanted(const TOrder& order, std::string reason) : mOrder(order), mReason(std::move(reason)) {}
  bool MatchAndExplain(const std::string& err, ::testing::MatchResultListener*) const override {
    const size_t mark = err.find("the last bus error\n");
    const size_t reason = err.find(mReason);
    if (reason == std::string::npos || err.find("/a.qop)\n", reason) == std::string::npos || mark == std::string::npos)
      return false;
    const std::string after = err.substr(mark);
    return RanAsBounded(after, "A", mOrder.runsA) && RanAsBounded(after, "B", mOrder.runsB) &&
           (after.find("still running") != std::string::npos) == mOrder.survives;
  }
  void DescribeTo(std::ostream* os) const override {
    *os << "\"" << mReason << "…/a.qop)\", then handler A run " << mOrder.runsA << " and B " << mOrder.runsB
        << " time(s) (1 standing for 1 or 2)" << (mOrder.survives ? ", still running" : "");
  }

 private:
  TOrder mOrder;
  std::string mReason;
};

TEST_F(PackGuardOrderTest, EveryOrderOfTheProgramsHandlersKeepsTheGuardAndEndsBusErrorsOutsideThePacks) {
  for (const TOrder& order : kOrders) {
    const std::string what = std::string(order.steps) + (order.end == TEnd::kFault ? ", a fault" : ", a sent SIGBUS");
    // The child's folder is its own: the path ends the same.
    const std::string reason = "read 0 of the cut pack: the pack changed on disk (";
    const ::testing::Matcher<const std::string&> asWanted = ::testing::MakeMatcher(new TStderrAsWanted(order, reason));
    if (order.survives)
      EXPECT_EXIT(Run(order), ::testing::ExitedWithCode(0), asWanted) << what;
    else
      EXPECT_EXIT(Run(order), ::testing::KilledBySignal(SIGBUS), asWanted) << what;
  }
}

}  // namespace
