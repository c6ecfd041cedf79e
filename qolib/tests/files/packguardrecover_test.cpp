// A program's own SIGBUS handlers keep working beside the packs' guard: a handler that
// recovers from faults in a file the program maps itself (by siglongjmp, or by mending the
// page and returning) recovers at every one of them, at the same address or another, in
// every order of setting it and mapping packs; a handler a library set and removed again
// before it was unloaded never runs again; SIG_IGN and SIG_DFL stay as the program set
// them. Each case runs twice, in a child process started afresh: with packs mapped (whose
// cut reads fail with their reason, before the program's bus errors and after them) and
// with none, and the program sees the same in both.
#include <dlfcn.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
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

namespace guardrecover {

// How the program's own handler recovers from a fault in its file.
enum class TRecovery {
  kJump,         // siglongjmp to a sigsetjmp that saved the mask
  kJumpNoDefer,  // installed with SA_NODEFER, siglongjmp to a sigsetjmp that did not save the mask
  kMend,         // maps a blank page over the faulting one and returns
};

// The program's file, mapped by itself and cut to nothing: every page of it faults.
constexpr int kOwnPages = 4;
const volatile unsigned char* gOwnBegin = nullptr;
size_t gPage = 4096;
int gOwnFd = -1;

TRecovery gRecovery = TRecovery::kJump;
sigjmp_buf gJump;
volatile sig_atomic_t gArmed = 0;
volatile sig_atomic_t gOwnFaults = 0;  // the handler's runs for a fault in the program's file
volatile sig_atomic_t gWrongMask = 0;
struct sigaction gOwnGiven = {};
struct sigaction gOtherGiven = {};

void Say(const char* text) {
  if (write(2, text, strlen(text)) < 0) _exit(7);
}

void OnOwnBusError(int sig, siginfo_t* info, void* context) {
  const auto* at = static_cast<const volatile unsigned char*>(info->si_addr);
  if (info->si_code <= 0 || at < gOwnBegin || at >= gOwnBegin + kOwnPages * gPage)
    return qoCallGivenBusAction(&gOwnGiven, sig, info, context);
  gOwnFaults = gOwnFaults + 1;
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  if (bool(sigismember(&now, SIGBUS)) != (gRecovery != TRecovery::kJumpNoDefer)) gWrongMask = 1;
  if (gRecovery == TRecovery::kMend) {
    void* page = const_cast<unsigned char*>(gOwnBegin) + (at - gOwnBegin) / gPage * gPage;
    if (mmap(page, gPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) _exit(9);
    return;
  }
  if (!gArmed) _exit(10);
  siglongjmp(gJump, 1);
}

// Another part of the program (or a library) whose handler chains to the action it was given.
void OnOtherBusError(int sig, siginfo_t* info, void* context) {
  Say("the other handler ran\n");
  qoCallGivenBusAction(&gOtherGiven, sig, info, context);
}

// One installed without SA_SIGINFO that passes a bus error on: it has no siginfo to pass.
struct sigaction gPlainGiven = {};
void OnPlainBusError(int sig) {
  Say("the plain handler ran\n");
  if (gPlainGiven.sa_flags & SA_SIGINFO) {
    gPlainGiven.sa_sigaction(sig, nullptr, nullptr);
  } else if (gPlainGiven.sa_handler == SIG_DFL) {
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
  } else if (gPlainGiven.sa_handler != SIG_IGN) {
    gPlainGiven.sa_handler(sig);
  }
}

void SetHandler(void (*handler)(int, siginfo_t*, void*), int flags, struct sigaction* given) {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | flags;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, given);
}

// One read of the program's file, the way the program guards it; whether it read on.
bool ReadOwn(size_t offset) {
  if (gRecovery == TRecovery::kMend) {
    (void)gOwnBegin[offset];
    return true;
  }
  const int saveMask = gRecovery == TRecovery::kJump ? 1 : 0;
  if (sigsetjmp(gJump, saveMask) != 0) {
    gArmed = 0;
    return true;
  }
  gArmed = 1;
  (void)gOwnBegin[offset];
  gArmed = 0;
  return true;
}

// The file mapped again over a page the handler mended, so the same address faults again.
void MapOwnPageAgain(size_t offset) {
  void* page = const_cast<unsigned char*>(gOwnBegin) + offset / gPage * gPage;
  if (mmap(page, gPage, PROT_READ, MAP_PRIVATE | MAP_FIXED, gOwnFd, off_t(offset / gPage * gPage)) == MAP_FAILED)
    _exit(11);
}

enum class TEnd {
  kOwnFaults,  // the program's file faults 3 times at one address, then once on each other page
  kSent,       // a SIGBUS sent by another process, twice
  kFault,      // a fault in a file the program maps elsewhere, which no handler of it recovers
};

struct TCase {
  // P maps a pack (with packs only), H sets the program's handler, O sets a handler of
  // another part of the program that chains, G one installed without SA_SIGINFO that
  // chains, L loads the library and lets it set its handler, U has it put back the action
  // it was given and unloads it, I ignores SIGBUS, D sets the default action.
  const char* steps;
  TRecovery recovery;
  TEnd end;
  bool survives;  // else ends by SIGBUS
};
const TCase kCases[] = {
    {"HPP", TRecovery::kJump, TEnd::kOwnFaults, true},
    {"PHP", TRecovery::kJump, TEnd::kOwnFaults, true},
    {"PPH", TRecovery::kJump, TEnd::kOwnFaults, true},
    {"HPHP", TRecovery::kJump, TEnd::kOwnFaults, true},
    {"PHPH", TRecovery::kJump, TEnd::kOwnFaults, true},
    {"HPOP", TRecovery::kJump, TEnd::kOwnFaults, true},
    {"HPP", TRecovery::kJumpNoDefer, TEnd::kOwnFaults, true},
    {"PHP", TRecovery::kJumpNoDefer, TEnd::kOwnFaults, true},
    {"PPH", TRecovery::kJumpNoDefer, TEnd::kOwnFaults, true},
    {"HPP", TRecovery::kMend, TEnd::kOwnFaults, true},
    {"PHP", TRecovery::kMend, TEnd::kOwnFaults, true},
    {"PPH", TRecovery::kMend, TEnd::kOwnFaults, true},
    {"HPHP", TRecovery::kMend, TEnd::kOwnFaults, true},
    {"HPOP", TRecovery::kMend, TEnd::kOwnFaults, true},
    {"HPP", TRecovery::kJump, TEnd::kFault, false},
    {"HPLPU", TRecovery::kJump, TEnd::kOwnFaults, true},
    {"PLPU", TRecovery::kJump, TEnd::kFault, false},
    {"PLPU", TRecovery::kJump, TEnd::kSent, false},
    {"IPLPU", TRecovery::kJump, TEnd::kSent, true},
    {"IPLPU", TRecovery::kJump, TEnd::kFault, false},
    {"PLPUIP", TRecovery::kJump, TEnd::kSent, true},
    {"PIP", TRecovery::kJump, TEnd::kSent, true},
    {"PIP", TRecovery::kJump, TEnd::kFault, false},
    {"IPDP", TRecovery::kJump, TEnd::kSent, false},
    {"PGP", TRecovery::kJump, TEnd::kSent, false},
    {"PGP", TRecovery::kJump, TEnd::kFault, false},
    {"PHPDP", TRecovery::kJump, TEnd::kOwnFaults, false},
};

class PackGuardRecoverTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  void MapPack(char name) {
    const std::string pack = std::string(1, name) + ".qop";
    WriteBytes(Path(pack), BuildPack({{pack + ".txt", std::string(64 * 1024, 'p')}}));
    OpenPackFile(gFileMap, ("::" + Path(pack)).c_str());
  }

  // Cuts the pack under an entry opened before and reads the entry to its end.
  void ReadCutPack(TFile* f, char name) {
    if (!f || truncate(Path(std::string(1, name) + ".qop").c_str(), 0) != 0) _exit(6);
    u8 buffer[4096];
    i32 total = 0;
    for (i32 n; (n = FileRead(f, buffer, sizeof buffer)) > 0;) total += n;
    fprintf(stderr, "the cut pack %c read %d: %s\n", name, int(total), FileFailure(f) ? FileFailure(f) : "no failure");
    FileClose(f);
  }

  // A file of the program's, mapped by itself, then cut under the mapping.
  void MapOwnFile() {
    gPage = size_t(sysconf(_SC_PAGESIZE));
    const std::string own = Path("own.bin");
    WriteBytes(own, std::string(kOwnPages * gPage, 'o'));
    gOwnFd = open(own.c_str(), O_RDONLY);
    void* view = mmap(nullptr, kOwnPages * gPage, PROT_READ, MAP_PRIVATE, gOwnFd, 0);
    if (gOwnFd < 0 || view == MAP_FAILED || truncate(own.c_str(), 0) != 0) _exit(8);
    gOwnBegin = static_cast<const volatile unsigned char*>(view);
  }

  // In the child: the steps, then the bus errors of the case's end.
  void Run(const TCase& c, bool withPacks) {
    // A program without sanitizers starts with the default action.
    signal(SIGBUS, SIG_DFL);
    gRecovery = c.recovery;
    MapOwnFile();
    void* library = nullptr;
    char next = 'a';
    for (const char* step = c.steps; *step; ++step) switch (*step) {
        case 'P':
          if (withPacks) MapPack(next++);
          break;
        case 'H':
          SetHandler(OnOwnBusError, c.recovery == TRecovery::kJumpNoDefer ? SA_NODEFER : 0, &gOwnGiven);
          break;
        case 'O': SetHandler(OnOtherBusError, 0, &gOtherGiven); break;
        case 'G': {
          struct sigaction plain = {};
          plain.sa_handler = OnPlainBusError;
          sigemptyset(&plain.sa_mask);
          sigaction(SIGBUS, &plain, &gPlainGiven);
          break;
        }
        case 'L': {
          library = dlopen(QO_TEST_BUS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
          auto install = library ? reinterpret_cast<int (*)()>(dlsym(library, "qoBusLibraryInstall")) : nullptr;
          if (!install || install() != 0) _exit(12);
          break;
        }
        case 'U': {
          auto remove = reinterpret_cast<int (*)()>(dlsym(library, "qoBusLibraryRemove"));
          if (!remove || remove() != 0 || dlclose(library) != 0) _exit(13);
          break;
        }
        case 'I': signal(SIGBUS, SIG_IGN); break;
        case 'D': signal(SIGBUS, SIG_DFL); break;
      }
    TFile* a = withPacks ? FileOpen("a.qop.txt", kFileReadBinary) : nullptr;
    TFile* b = withPacks ? FileOpen("b.qop.txt", kFileReadBinary) : nullptr;
    if (withPacks) ReadCutPack(a, 'a');
    Say("the program's bus errors\n");
    switch (c.end) {
      case TEnd::kOwnFaults: {
        const size_t offsets[] = {100, 100, 100, gPage + 17, 2 * gPage, 3 * gPage + gPage - 1};
        int read = 0;
        for (size_t i = 0; i < std::size(offsets); ++i) {
          if (i > 0 && offsets[i] == offsets[i - 1] && c.recovery == TRecovery::kMend) MapOwnPageAgain(offsets[i]);
          read += ReadOwn(offsets[i]);
        }
        fprintf(stderr, "read on after %d of %d faults, the handler ran %d times%s\n", read, int(std::size(offsets)),
                int(gOwnFaults), gWrongMask ? ", with another mask than installed" : "");
        break;
      }
      case TEnd::kSent:
        SendBusErrorFromAnotherProcess();
        SendBusErrorFromAnotherProcess();
        break;
      case TEnd::kFault:
        FaultInACutFileMapping(Path("other.bin"));
        break;
    }
    if (withPacks) ReadCutPack(b, 'b');
    Say("still running\n");
    _exit(0);
  }
};

// What the child wrote on standard error, as a case wants it.
class TStderrAsWanted : public ::testing::MatcherInterface<const std::string&> {
 public:
  TStderrAsWanted(const TCase& c, bool withPacks) : mCase(c), mWithPacks(withPacks) {}
  bool MatchAndExplain(const std::string& err, ::testing::MatchResultListener*) const override {
    if (err.find("library handler ran") != std::string::npos || err.find("the program's bus errors") == std::string::npos)
      return false;
    const std::string cut = "read 0: the pack changed on disk (";
    if (mWithPacks && err.find("the cut pack a " + cut) == std::string::npos) return false;
    if (mCase.end == TEnd::kOwnFaults && mCase.survives &&
        err.find("read on after 6 of 6 faults, the handler ran 6 times\n") == std::string::npos)
      return false;
    if (!mCase.survives) return err.find("still running") == std::string::npos;
    return err.find("still running") != std::string::npos && (!mWithPacks || err.find("the cut pack b " + cut) != std::string::npos);
  }
  void DescribeTo(std::ostream* os) const override {
    if (mWithPacks) *os << "the cut packs read to their reason, ";
    if (mCase.end == TEnd::kOwnFaults && mCase.survives) *os << "every fault of the program's recovered by its handler, ";
    *os << "the removed library's handler never run" << (mCase.survives ? ", still running" : "");
  }

 private:
  TCase mCase;
  bool mWithPacks;
};

TEST_F(PackGuardRecoverTest, AProgramsOwnHandlersAndChoicesGiveWhatTheyGiveWithoutPacks) {
  for (const TCase& c : kCases) {
    for (const bool withPacks : {true, false}) {
      const char* recovery = c.recovery == TRecovery::kJump ? "jump" : c.recovery == TRecovery::kMend ? "mend" : "jump, SA_NODEFER";
      const char* end = c.end == TEnd::kOwnFaults ? "its own faults" : c.end == TEnd::kSent ? "sent" : "a fault";
      const std::string what = std::string(c.steps) + " (" + recovery + "), " + end + (withPacks ? ", with packs" : ", without packs");
      const auto asWanted = ::testing::MakeMatcher(new TStderrAsWanted(c, withPacks));
      if (c.survives)
        EXPECT_EXIT(Run(c, withPacks), ::testing::ExitedWithCode(0), asWanted) << what;
      else
        EXPECT_EXIT(Run(c, withPacks), ::testing::KilledBySignal(SIGBUS), asWanted) << what;
    }
  }
}

// The guard takes the front from a handler set after a pack 64 times in a process; past
// that the program's handler stays in front, and the packs' faults reach the guard through
// it when it chains.
TEST_F(PackGuardRecoverTest, PastTheLastTakingOfTheFrontAChainingHandlerKeepsTheGuard) {
  class TReadsAndEnds : public ::testing::MatcherInterface<const std::string&> {
   public:
    bool MatchAndExplain(const std::string& err, ::testing::MatchResultListener*) const override {
      const size_t mark = err.find("sent\n");
      if (err.find("the cut pack 0 read 0: the pack changed on disk (") == std::string::npos || mark == std::string::npos)
        return false;
      const size_t runs = CountOf(err.substr(mark), "the other handler ran");
      return runs >= 1 && runs <= 2;
    }
    void DescribeTo(std::ostream* os) const override {
      *os << "the cut pack read to its reason, then the sent bus error to the handler once or twice";
    }
  };
  EXPECT_EXIT(
      {
        signal(SIGBUS, SIG_DFL);
        std::string names;
        for (char c = '0'; names.size() < 66; c = c == '9' ? 'A' : c + 1) names += c;
        for (size_t i = 0; i < 64; ++i) {
          SetHandler(OnOtherBusError, 0, &gOtherGiven);
          MapPack(names[i]);
        }
        SetHandler(OnOtherBusError, 0, &gOtherGiven);
        MapPack(names[64]);
        MapPack(names[65]);
        struct sigaction front = {};
        sigaction(SIGBUS, nullptr, &front);
        if (front.sa_sigaction != OnOtherBusError) _exit(15);
        ReadCutPack(FileOpen((std::string(1, names[0]) + ".qop.txt").c_str(), kFileReadBinary), names[0]);
        Say("sent\n");
        SendBusErrorFromAnotherProcess();
        _exit(0);
      },
      ::testing::KilledBySignal(SIGBUS), ::testing::MakeMatcher(new TReadsAndEnds));
}

}  // namespace guardrecover
