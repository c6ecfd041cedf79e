// What guards the packs' mappings against bus errors leaves a program's own choices for
// SIGBUS as they were: ignored stays ignored for one sent by another process, a handler
// runs as it was installed, and one set after a pack was mapped keeps the guard working
// once the next pack is mapped. Each case runs in a child process of its own, which the
// signals may end.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

namespace {

class PackGuardTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  // Maps a pack of its own (the guard is asked at every mapping).
  void MapPack(const std::string& name) {
    WriteBytes(Path(name), BuildPack({{name + ".txt", std::string(64 * 1024, 'p')}}));
    OpenPackFile(gFileMap, ("::" + Path(name)).c_str());
  }
};

TEST_F(PackGuardTest, AnIgnoredBusErrorSentByAnotherProcessStaysIgnoredOncePacksAreMapped) {
  EXPECT_EXIT(
      {
        signal(SIGBUS, SIG_IGN);
        MapPack("a.qop");
        SendBusErrorFromAnotherProcess();
        SendBusErrorFromAnotherProcess();
        fprintf(stderr, "still running\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "still running");
}

// What a handler saw while it ran, written by the handler itself.
std::atomic<int> gHandlerRuns{0}, gOwnBlocked{0}, gMaskBlocked{0};

void ObserveHandlerMask() {
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  ++gHandlerRuns;
  gOwnBlocked = sigismember(&now, SIGBUS);
  gMaskBlocked = sigismember(&now, SIGUSR1);
}
void PlainBusHandler(int) { ObserveHandlerMask(); }
void InfoBusHandler(int, siginfo_t*, void*) { ObserveHandlerMask(); }

struct THandlerCase {
  const char* what;
  int flags;
  bool maskUsr1;
  bool ownBlocked, maskBlocked;
};
const THandlerCase kHandlers[] = {
    {"plain", 0, false, true, false},
    {"with a mask", 0, true, true, true},
    {"with siginfo and a mask", SA_SIGINFO, true, true, true},
    {"not deferred", SA_NODEFER, false, false, false},
    {"not deferred, with a mask", SA_NODEFER | SA_SIGINFO, true, false, true},
};

TEST_F(PackGuardTest, AHandlerThereBeforeRunsWithItsOwnFlagsAndMask) {
  for (const THandlerCase& c : kHandlers) {
    EXPECT_EXIT(
        {
          struct sigaction action = {};
          if (c.flags & SA_SIGINFO)
            action.sa_sigaction = InfoBusHandler;
          else
            action.sa_handler = PlainBusHandler;
          action.sa_flags = c.flags;
          sigemptyset(&action.sa_mask);
          if (c.maskUsr1) sigaddset(&action.sa_mask, SIGUSR1);
          sigaction(SIGBUS, &action, nullptr);
          MapPack("a.qop");
          SendBusErrorFromAnotherProcess();
          SendBusErrorFromAnotherProcess();
          const bool as = gHandlerRuns == 2 && bool(gOwnBlocked) == c.ownBlocked && bool(gMaskBlocked) == c.maskBlocked;
          fprintf(stderr, "%s: runs %d, own signal blocked %d, mask blocked %d\n", as ? "as installed" : "otherwise",
                  int(gHandlerRuns), int(gOwnBlocked), int(gMaskBlocked));
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "as installed")
        << c.what;
  }
}

// SA_RESETHAND: the handler runs once, and the next bus error has the default action.
TEST_F(PackGuardTest, AHandlerInstalledToRunOnceRunsOnce) {
  EXPECT_EXIT(
      {
        struct sigaction action = {};
        action.sa_handler = PlainBusHandler;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
        MapPack("a.qop");
        SendBusErrorFromAnotherProcess();
        fprintf(stderr, "ran %d time(s)\n", int(gHandlerRuns));
        SendBusErrorFromAnotherProcess();
        _exit(0);
      },
      ::testing::KilledBySignal(SIGBUS), "ran 1 time\\(s\\)");
}

// A game's handler that returns, set after the first pack was mapped: it counts what it
// is given and gives up past a bound, where a fault it cannot mend would come back forever.
std::atomic<int> gGameRuns{0};
void GameBusHandler(int) {
  if (++gGameRuns > 100) _exit(3);
}

TEST_F(PackGuardTest, AHandlerSetAfterAPackWasMappedIsPutBehindTheGuardAsTheNextPackIsMapped) {
  EXPECT_EXIT(
      {
        MapPack("a.qop");
        TFile* f = FileOpen("a.qop.txt", kFileReadBinary);
        if (!f) _exit(4);
        signal(SIGBUS, GameBusHandler);
        MapPack("b.qop");
        if (truncate(Path("a.qop").c_str(), 0) != 0) _exit(5);
        u8 buffer[4096];
        i32 total = 0;
        for (i32 n; (n = FileRead(f, buffer, sizeof buffer)) > 0;) total += n;
        FileClose(f);
        SendBusErrorFromAnotherProcess();
        fprintf(stderr, "read %d of the cut pack; the game's handler ran %d time(s)\n", int(total), int(gGameRuns));
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "read 0 of the cut pack; the game's handler ran 1 time\\(s\\)");
}

}  // namespace
