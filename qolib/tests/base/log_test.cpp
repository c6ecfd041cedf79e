// Ring log, tracked memory and failure reporting.
#include "core/base/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/log_test_config.h"
#include "testfolder.h"

namespace {

// A file that can't be opened gives an empty string. Binary mode keeps the byte count equal to the
// file size, which the offset checks rely on.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test logs into its own folder under the test output folder.
class LogTest : public ::testing::Test {
 protected:
  // The test name and process id keep the folders of parallel runs apart. SetLogFile creates the
  // folder itself.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    mFolder = std::string(QO_TEST_OUTPUT_DIR) + "/log_" + info->name() + "_" + std::to_string(getpid());
    SetLogFile(mFolder.c_str());
    mPath = mFolder + "/logfile.txt";
  }
  // Logging is turned off first so that nothing recreates the file, and the file goes before the
  // folder because rmdir removes only an empty one. The failure handler is reset here too, in case
  // a test ended early with its own still installed.
  void TearDown() override {
    SetLogFile(nullptr);
    std::remove(mPath.c_str());
    rmdir(mFolder.c_str());
    SetFailureHandler(nullptr);
  }
  std::string mFolder;
  std::string mPath;
};

// A line is "<24-character ctime text>: <message>\n".
constexpr size_t kStampLength = 24 + 2;

TEST_F(LogTest, SetLogFileCreatesFolderAndLogsLines) {
  struct stat st;
  ASSERT_EQ(stat(mFolder.c_str(), &st), 0);
  EXPECT_STREQ(GetLogPath().CStr(), mPath.c_str());
  LogPrintf("first %d", 1);
  LogPrintf("second %s", "line");
  const std::string text = ReadFile(mPath);
  // Two stamps of 26 plus messages of 8 and 12 bytes, newlines included: 72 bytes.
  ASSERT_EQ(text.size(), 2 * kStampLength + std::string("first 1\nsecond line\n").size()) << text;
  EXPECT_EQ(text.substr(kStampLength - 2, 2), ": ");
  EXPECT_EQ(text.substr(kStampLength, 8), "first 1\n");
  EXPECT_EQ(text.substr(text.size() - 12), "second line\n");
  EXPECT_EQ(QoLogGetWritePos(), text.size());
}

TEST_F(LogTest, SetLogFileDeletesAnExistingLog) {
  LogPrintf("old run");
  ASSERT_FALSE(ReadFile(mPath).empty());
  // Naming the same folder again starts a new log. The old file is gone at once, and the next one
  // appears only with the first line written.
  SetLogFile(mFolder.c_str());
  EXPECT_EQ(access(mPath.c_str(), F_OK), -1);
  LogPrintf("new");
  EXPECT_EQ(ReadFile(mPath).size(), kStampLength + 4);
}

TEST_F(LogTest, NullArgumentTurnsLoggingOff) {
  SetLogFile(nullptr);
  EXPECT_TRUE(GetLogPath().IsEmpty());
  LogPrintf("nothing");
  EXPECT_EQ(access(mPath.c_str(), F_OK), -1);
}

TEST_F(LogTest, MemoryMaxSetsTheBudgetOnly) {
  // With this prefix the argument is a number for the memory budget and not a folder, so the log
  // path must survive the call.
  SetLogFile("__MEMORYMAX__=5000");
  EXPECT_EQ(GetMemoryBudget(), 5000);
  EXPECT_STREQ(GetLogPath().CStr(), mPath.c_str());
  SetLogFile("__MEMORYMAX__");  // nothing after the prefix: no read past the terminator
  EXPECT_EQ(GetMemoryBudget(), 0);
  EXPECT_STREQ(GetLogPath().CStr(), mPath.c_str());
}

TEST_F(LogTest, WrapsToOffset51200PastTheLimit) {
  // Fill to just past the limit with real lines.
  const std::string filler(200, 'f');
  while (QoLogGetWritePos() <= kLogWrapLimit) LogPrintf("%s", filler.c_str());
  // The position is tested before a line is written, so the loop's last line passes the limit
  // without wrapping. This copy therefore holds the full log just before the wrap.
  const std::string before = ReadFile(mPath);
  ASSERT_GT(before.size(), kLogWrapLimit);
  LogPrintf("after wrap");
  const std::string after = ReadFile(mPath);
  EXPECT_EQ(after.substr(0, kLogWrapRestart), before.substr(0, kLogWrapRestart));  // start kept
  const std::string marker = kLogWrapMarker;
  EXPECT_EQ(after.substr(kLogWrapRestart, marker.size()), marker);
  EXPECT_EQ(after.substr(kLogWrapRestart + marker.size() + kStampLength, 11), "after wrap\n");
  const u32 pos = QoLogGetWritePos();
  // The marker carries no stamp of its own; the 11 is "after wrap" with its newline.
  EXPECT_EQ(pos, kLogWrapRestart + marker.size() + kStampLength + 11);
  EXPECT_EQ(after.size(), before.size());  // older text past the position stays
  LogPrintf("next");
  EXPECT_EQ(ReadFile(mPath).substr(pos + kStampLength, 5), "next\n");
}

TEST_F(LogTest, NoWrapAtExactlyTheLimit) {
  LogPrintf("x");
  // Moves the position without writing 'real' lines, to hit the limit exactly. The comparison is
  // strict: a line starting at the limit is still appended, and the one after it wraps.
  QoLogSetWritePos(kLogWrapLimit);
  LogPrintf("at limit");
  EXPECT_EQ(QoLogGetWritePos(), kLogWrapLimit + kStampLength + 9);
  LogPrintf("past");
  EXPECT_EQ(QoLogGetWritePos(), kLogWrapRestart + std::string(kLogWrapMarker).size() + kStampLength + 5);
}

TEST_F(LogTest, LongMessagesAreNotCut) {
  const std::string big(10000, 'z');
  LogPrintf("%s", big.c_str());
  EXPECT_EQ(ReadFile(mPath).size(), kStampLength + big.size() + 1);
}

TEST_F(LogTest, LinesFromManyThreadsAreWholeAndSerialised) {
  constexpr int kThreads = 8;
  constexpr int kLines = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogPrintf("thread %d line %03d %s", t, i, "payload-payload");
    });
  for (auto& th : threads) th.join();
  // Read only after the joins, when no writer is left. If two lines were mixed, one of them would
  // lose its ": thread " part or its 15-character ending, and lost lines would show in the total
  // of 800.
  std::istringstream in(ReadFile(mPath));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    EXPECT_NE(line.find(": thread "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 15), "payload-payload") << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// --- failure reporting ---

class RecordingFailure : public TFailure {
 public:
  // Keeps only the latest report, as DebugPrint overwrites the same text; a test must check it
  // before the next call.
  void Fail(const char* message, i32 line, const char* file) override {
    text = std::string(file) + ":" + std::to_string(line) + ":" + message;
  }
  void DebugPrint(const char* t) override { text = std::string("debug:") + t; }
  std::string text;
};

TEST_F(LogTest, DefaultFailureHandlerWritesToTheLog) {
  TFailure* base = GetFailureHandler();
  ASSERT_NE(base, nullptr);
  // The default handler formats a failure as file(line): message, while DebugPrint logs its text
  // unchanged.
  base->Fail("bad value", 587, "..\\core\\luaparticlesystem");
  base->DebugPrint("Particle Values: (1.000000)");
  const std::string text = ReadFile(mPath);
  EXPECT_NE(text.find(": ..\\core\\luaparticlesystem(587): bad value\n"), std::string::npos) << text;
  EXPECT_NE(text.find(": Particle Values: (1.000000)\n"), std::string::npos) << text;
}

TEST_F(LogTest, SetFailureHandlerInstallsAndNullRestoresTheBase) {
  TFailure* base = GetFailureHandler();
  RecordingFailure mine;
  // The handler is kept by address and `mine` is a local, so it must be uninstalled before the
  // test body returns.
  SetFailureHandler(&mine);
  EXPECT_EQ(GetFailureHandler(), &mine);
  GetFailureHandler()->Fail("m", 3, "f");
  EXPECT_EQ(mine.text, "f:3:m");
  GetFailureHandler()->DebugPrint("d");
  EXPECT_EQ(mine.text, "debug:d");
  SetFailureHandler(nullptr);
  EXPECT_EQ(GetFailureHandler(), base);
}

// --- tracked memory ---

TEST(TrackedMemoryTest, CountsUsedAndPeak) {
  // The counters are shared by the whole process, so exact totals need a reset first. The peak
  // stays at 150 after a block is freed, and freeing null changes nothing.
  QoMemoryResetCounters();
  void* a = TrackedAlloc(100);
  void* b = TrackedAlloc(50);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetMemoryUsed(), 150);
  EXPECT_EQ(GetMemoryPeak(), 150);
  TrackedFree(a);
  EXPECT_EQ(GetMemoryUsed(), 50);
  EXPECT_EQ(GetMemoryPeak(), 150);
  TrackedFree(nullptr);
  TrackedFree(b);
  EXPECT_EQ(GetMemoryUsed(), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
}

// --- process utilities ---

TEST(BoostThrowHookDeathTest, LogsThenAborts) {
  // This style runs the test program afresh for the dying statement instead of only forking, which
  // matters once other tests have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(BoostThrowException(std::runtime_error("bad_weak_ptr")), "BOOST exception thrown: bad_weak_ptr");
}

TEST(KillProcessTest, KillsProcessesByExecutableNameIgnoringCase) {
  // A copy of sleep under a name unique to this test process.
  const std::string name = "qosleep_" + std::to_string(getpid());
  const TTestFolder folder;
  const std::string path = folder.Path(name);
  {
    // The inner block closes both streams before the copy is run: Linux refuses to execute a file
    // that is open for writing.
    std::ifstream src("/bin/sleep", std::ios::binary);
    ASSERT_TRUE(src.good());
    std::ofstream dst(path, std::ios::binary | std::ios::trunc);
    dst << src.rdbuf();
  }
  // A file made by a stream has no execute permission, and without it execl would fail.
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Reached past this call only if it fails; _exit then ends the child without running the
    // parent's exit handlers or the remaining tests.
    execl(path.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the child runs the copy (its exe link names it), however long a loaded
  // machine takes to start it.
  const std::string link = "/proc/" + std::to_string(child) + "/exe";
  for (;;) {
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink adds no terminator, so the text is built from the returned length. Before execl
    // takes effect the link still names the test program, and killing by name would miss the
    // child.
    if (n > 0 && std::string(target, static_cast<size_t>(n)).find(name) != std::string::npos) break;
    // With WNOHANG a result of 0 means the child is still running. A failed execl thus ends the
    // test instead of looping forever.
    ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the child ended before it ran the copy";
    usleep(1000);
  }
  KillProcess("no-such-program-qo-test");
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  KillProcess(upper.c_str());
  int status = 0;
  // Can't hang for good: a child that was not killed ends by itself after 30 seconds, and then
  // WIFSIGNALED is false.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  std::remove(path.c_str());
}

}  // namespace
