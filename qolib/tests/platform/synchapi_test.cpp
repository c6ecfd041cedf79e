// Mutex stand-in (synchapi.h, handleapi.h): recursive ownership, timed waits, names,
// abandonment and handle checks.
#include "platform/win32/synchapi.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <string>
#include <thread>

#include "platform/win32/kernelobject.h"
#include "platform/win32/synchapi_test_config.h"
#include "testfolder.h"

namespace {

// Checks mutexes through their handles: within one thread, between threads, and between two
// processes. A wait takes ownership for the calling thread and each one needs its own release,
// while a name lives as long as some handle to it is open. Named mutexes outlast the call that
// made them, so this helper adds the running test's name to keep tests apart, and the "Global\\"
// tests use the process id and a lock folder of their own. Error codes are read straight after the
// call they belong to, since a later call may replace them.
std::string UniqueName(const char* base) {
  return std::string(base) + ":" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Ownership is counted: two waits need two releases, and the third release finds no owner.
TEST(MutexTest, RecursiveForTheOwner) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  EXPECT_TRUE(CloseHandle(m));
}

TEST(MutexTest, TimedWaitTimesOutWhileAnotherThreadHoldsIt) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);  // owned by this thread
  DWORD result = 0;
  // The wait has to come from another thread, because the owner's own wait would succeed at once.
  std::thread other([&] { result = WaitForSingleObject(m, 5); });
  other.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  std::thread notOwner([&] { result = ReleaseMutex(m); });
  notOwner.join();
  EXPECT_EQ(result, static_cast<DWORD>(FALSE));
  EXPECT_TRUE(ReleaseMutex(m));
  std::thread again([&] {
    result = WaitForSingleObject(m, 5);
    ReleaseMutex(m);
  });
  again.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(MutexTest, WaiterGetsItWhenReleased) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    got = true;
    ReleaseMutex(m);
  });
  // This holds whatever the timing: while this thread owns the mutex the waiter cannot get past
  // its wait, whether or not it has started yet.
  EXPECT_FALSE(got.load());
  ReleaseMutex(m);
  waiter.join();
  EXPECT_TRUE(got.load());
  CloseHandle(m);
}

TEST(MutexTest, SecondCreateOfANameOpensTheSameMutex) {
  const std::string name = UniqueName("TSoundManagerMutex");
  const int before = QoMutexGetNamedCount();
  HANDLE a = CreateMutexA(nullptr, TRUE, name.c_str());
  // Both creates return a handle, so the last error is the only sign of whether the name was new.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexA(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_NE(b, nullptr);
  // Each create gives its own handle, but the count of named mutexes rises by only one because
  // both refer to the same object.
  EXPECT_NE(a, b);
  EXPECT_EQ(QoMutexGetNamedCount(), before + 1);
  // The same mutex: another thread cannot take it through the second handle.
  DWORD result = 0;
  std::thread other([&] { result = WaitForSingleObject(b, 5); });
  other.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  HANDLE c = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_NE(c, nullptr);
  EXPECT_TRUE(ReleaseMutex(a));
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_EQ(QoMutexGetNamedCount(), before + 1);  // c keeps it
  CloseHandle(c);
  EXPECT_EQ(QoMutexGetNamedCount(), before);
  // Closing the last handle removed the name, so there is nothing left to open.
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(MutexTest, AbandonedWhenTheOwnerThreadEnds) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); });
  owner.join();
  // An abandoned result still grants ownership, so this thread must release it. The mark is
  // reported once: the next wait gives the plain result.
  EXPECT_EQ(WaitForSingleObject(m, 100), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ReleaseMutex(m);
  CloseHandle(m);
}

TEST(MutexTest, InvalidHandlesAreReportedNotUsed) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(m));
  // The stale handle value is used on purpose. No handle is created after the first close, so the
  // value cannot belong to a new object.
  EXPECT_FALSE(CloseHandle(m));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(MutexTest, CreateFailureInjection) {
  // One failure is armed and the first create uses it up, so the second succeeds.
  QoMutexFailNextCreates(1);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_NE(m, nullptr);
  CloseHandle(m);
}

TEST(MutexTest, HandlesDoNotLeak) {
  const int before = QoGetHandleCount();
  // The same name is created and closed each round, so a handle left behind by any round would
  // show in the count.
  for (int i = 0; i < 10; ++i) CloseHandle(CreateMutexA(nullptr, FALSE, "leakcheck"));
  EXPECT_EQ(QoGetHandleCount(), before);
}

// --- "Global\\" mutexes: shared between processes through flock in $QO_LOCK_DIR ---

class GlobalMutexTest : public ::testing::Test {
 protected:
  // The folder must be set before the first global mutex is created. The process id keeps test
  // runs going on at the same time from sharing a name.
  void SetUp() override {
    mFolder = MakeTestFolder("locks").string();
    setenv("QO_LOCK_DIR", mFolder.c_str(), 1);
    mName = "Global\\qo_single_" + std::to_string(getpid());
  }
  void TearDown() override {
    unsetenv("QO_LOCK_DIR");
    if (DIR* dir = opendir(mFolder.c_str())) {
      // The lock files go first because rmdir removes only an empty folder; names starting with a
      // dot include "." and "..".
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') unlink((mFolder + "/" + e->d_name).c_str());
      closedir(dir);
    }
    rmdir(mFolder.c_str());
  }
  std::string mFolder;
  std::string mName;
};

// Two pipes keep the processes in step: the child creates the mutex and reports, the parent makes
// its checks while the child holds it, then one byte lets the child end.
TEST_F(GlobalMutexTest, ExistenceAndOwnershipAreSharedWithAnotherProcess) {
  int toChild[2];
  int toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through the pipe instead of test assertions and leaves with _exit, so it
  // never returns into the test runner to repeat the remaining tests.
  if (child == 0) {
    HANDLE h = CreateMutexA(nullptr, TRUE, mName.c_str());
    char c = (h && GetLastError() == ERROR_SUCCESS) ? 'y' : 'n';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);
    _exit(0);  // ends still holding it: the kernel frees the lock
  }
  char c = 0;
  // This read blocks until the child has tried to create the mutex, so the checks below cannot run
  // too early.
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'y') << "the child could not create " << mName;
  struct stat st;
  EXPECT_EQ(stat(mFolder.c_str(), &st), 0) << "lock files go to QO_LOCK_DIR";

  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, mName.c_str());
  EXPECT_NE(opened, nullptr);
  HANDLE h = CreateMutexA(nullptr, TRUE, mName.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // the single-instance test
  EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);  // the child owns it
  // Opening a name that nobody holds fails; it does not create the mutex.
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\qo_nobody_has_this"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  c = 'g';
  ASSERT_EQ(write(toChild[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child has already been waited for, so the lock is free and the two seconds are only slack.
  // Unlike a thread that ends as owner, a dead process gives the plain result, not the abandoned
  // one.
  EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
  CloseHandle(opened);

  // Nobody has it open any more: a new create is the first again.
  HANDLE again = CreateMutexA(nullptr, TRUE, mName.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(GlobalMutexTest, WithinOneProcessBehavesLikeALocalMutex) {
  HANDLE a = CreateMutexA(nullptr, TRUE, mName.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexA(nullptr, FALSE, mName.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // recursive for this thread
  DWORD result = 0;
  std::thread other([&] { result = WaitForSingleObject(a, 5); });
  other.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  // Two releases, for the initial ownership and for the wait through b. Both go through a, because
  // the count belongs to the mutex and not to the handle.
  EXPECT_TRUE(ReleaseMutex(a));
  EXPECT_TRUE(ReleaseMutex(a));
  std::thread taker([&] {
    result = WaitForSingleObject(a, 1000);
    ReleaseMutex(a);
  });
  taker.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
}

}  // namespace
