// The help file is found beside the program and handed to the desktop's opener found on
// the search path: here a stand-in "xdg-open" that records the arguments it was given.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helpfile.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

TEST(HelpFile, LiesInTheDocsFolderBesideTheProgram) {
  EXPECT_EQ(HelpFile("/opt/k/bin/kestrix"), "/opt/k/bin/../docs/qolib.chm");
  EXPECT_EQ(HelpFile("kestrix"), "./../docs/qolib.chm");
}

class HelpOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    mRoot = MakeTestFolder();
    fs::create_directories(mRoot / "opener");
    fs::create_directories(mRoot / "game dir" / "bin");
    // Records each argument on a line of its own.
    const fs::path opener = mRoot / "opener" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (mRoot / "args").string()
                          << ".tmp\"\nmv \"" << (mRoot / "args").string() << ".tmp\" \"" << (mRoot / "args").string()
                          << "\"\n";
    fs::permissions(opener, fs::perms(0755));
    const char* path = getenv("PATH");
    mOldPath = path ? path : "";
    setenv("PATH", ((mRoot / "opener").string() + ":" + mOldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", mOldPath.c_str(), 1);
    fs::remove_all(mRoot);
  }
  std::string WaitForArgs() {
    for (int i = 0; i < 100 && !fs::exists(mRoot / "args"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(mRoot / "args");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path mRoot;
  std::string mOldPath;
};

TEST_F(HelpOpener, AMissingHelpFileStartsNothing) {
  // An opener that stays: a spawn returns once its program runs, so anything the call
  // started is still this thread's child when it returns.
  std::ofstream(mRoot / "opener" / "xdg-open", std::ios::trunc) << "#!/bin/sh\nexec sleep 60\n";
  const fs::path children = "/proc/self/task/" + std::to_string(gettid()) + "/children";
  if (!fs::exists(children)) GTEST_SKIP() << "this kernel does not list a thread's children";
  EXPECT_EQ(OpenHelpFile((mRoot / "game dir" / "bin" / "kestrix").string()), THelpOpen::kMissing);
  std::ifstream list(children);
  std::vector<pid_t> started;
  for (pid_t pid; list >> pid;) started.push_back(pid);
  EXPECT_EQ(started, std::vector<pid_t>{}) << "nothing is started";
  for (pid_t pid : started) kill(pid, SIGKILL);
}

TEST_F(HelpOpener, ThePresentHelpFileGoesToTheOpenerAsOneArgument) {
  fs::create_directories(mRoot / "game dir" / "docs");
  std::ofstream(mRoot / "game dir" / "docs" / "qolib.chm") << "help";
  const std::string program = (mRoot / "game dir" / "bin" / "kestrix").string();
  EXPECT_EQ(OpenHelpFile(program), THelpOpen::kOpened);
  EXPECT_EQ(WaitForArgs(), (mRoot / "game dir" / "bin").string() + "/../docs/qolib.chm\n");
}

TEST_F(HelpOpener, NoOpenerOnTheSearchPathIsSaid) {
  fs::create_directories(mRoot / "game dir" / "docs");
  std::ofstream(mRoot / "game dir" / "docs" / "qolib.chm") << "help";
  setenv("PATH", (mRoot / "nowhere").c_str(), 1);
  EXPECT_EQ(OpenHelpFile((mRoot / "game dir" / "bin" / "kestrix").string()), THelpOpen::kNoOpener);
}

}  // namespace
