// Handler libraries: one in the game's assets folder is loaded, asked and unloaded with
// the game state; from anywhere else (data folders, sub-folders, memory files, other
// mounted folders) nothing is loaded, and a library that makes no handler is not kept.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "hostfixture.h"
#include "win/host/dllgamestate.h"
#include "win/shell/hostseam.h"
#include "win/shell/platform.h"
#include "win/sound/soundmanager.h"

namespace fs = std::filesystem;

namespace {

// The build puts one library per form into QO_HANDLER_LIBRARY_DIR. The tests copy the form they
// need to the place they want to try.
std::string LibraryFile(const char* form) { return std::string(QO_HANDLER_LIBRARY_DIR) + "/" + form + ".qomod"; }

// True while the library at that path is loaded in the process.
bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process.
  // That handle counts as one more reference, so it must be closed again, or the question itself
  // would keep the library loaded.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Adds a log file to the host fixture, which the library finds through QO_HANDLER_LOG. It lies in
// the test's own folder, so each test starts without one.
class THandlerLibraryTest : public THostTest {
 protected:
  void SetUp() override {
    THostTest::SetUp();
    mLogPath = mRoot + "handler.log";
    setenv("QO_HANDLER_LOG", mLogPath.c_str(), 1);
  }
  void TearDown() override {
    // The platform goes first, while QO_HANDLER_LOG is still set, because its teardown can run
    // library code that reads the variable.
    THostTest::TearDown();
    // The test that registers this name passes the bytes of a local string, which is gone by now,
    // so the name is registered again with null and size 0.
    RegisterMemoryFile("memory.qomod", nullptr, 0);
    unsetenv("QO_HANDLER_LOG");
  }
  void Install(const char* form, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(LibraryFile(form), path, fs::copy_options::overwrite_existing);
  }
  // A log file that does not exist reads as no lines, which is how a test sees that no library
  // code ran.
  std::vector<std::string> HandlerLog() {
    std::vector<std::string> lines;
    std::ifstream in(mLogPath);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string mLogPath;
};

// The file on disk is "portal.qomod" and the name asked for is "Portal.qomod", so the load has to
// go through the file map's lookup.
TEST_F(THandlerLibraryTest, ALibraryInTheAssetsFolderIsLoadedAskedAndUnloadedWithTheGameState) {
  const std::string path = mGame + "assets/portal.qomod";
  Install("working", path);
  NewPlatform();
  ASSERT_TRUE(GetHostSeam().AddHandlerLibrary("Portal.qomod")) << "names are the file map's, in any case";
  EXPECT_TRUE(IsLoaded(path));

  Sound()->SetMasterVolume(0.5f);
  State()->SetState("score", "5");
  State()->SetState("mute", "1");
  // Nobody set this state. The answer "loaded" is the library's own and shows that reads reach it.
  EXPECT_EQ(State()->GetState("handlerlibrary"), "loaded");
  EXPECT_EQ(State()->GetState("score"), "5");
  EXPECT_TRUE(State()->QueryRestartMode());
  EXPECT_FLOAT_EQ(Sound()->GetGroupVolume(-1), 0.5f) << "the library took \"mute\" from the game state";

  DeletePlatform();
  EXPECT_FALSE(IsLoaded(path));
  // The library's GetState() writes no line, so only changes show between "create" and the end.
  // "destroy" comes before "delete" because the handler is released through the library's
  // DestroyHandler(), which deletes it while the code is still loaded.
  EXPECT_EQ(HandlerLog(), (std::vector<std::string>{"create", "set score=5", "set mute=1", "destroy", "delete"}));
}

// Places the working library in several locations that must be refused, next to a text file and a
// symbolic link in the right folder. The copy named by its full path does lie directly in the
// assets folder, and is refused as well.
TEST_F(THandlerLibraryTest, OnlyRealFilesDirectlyInTheAssetsFolderAreLoaded) {
  NewPlatform();
  const std::string user = gUserDataDir.CStr();
  ASSERT_FALSE(user.empty());
  Install("working", user + "/evil.qomod");
  Install("working", mGame + "assets/sub/deep.qomod");
  Install("working", mRoot + "elsewhere/outside.qomod");
  Install("working", mGame + "assets/real.qomod");
  WriteFile(mGame + "assets/text.qomod", "no library");
  std::filesystem::create_symlink(mRoot + "elsewhere/outside.qomod", mGame + "assets/linked.qomod");
  MountFolder((mRoot + "elsewhere").c_str(), ".");
  std::ifstream in(LibraryFile("working"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RegisterMemoryFile("memory.qomod", bytes.data(), static_cast<u32>(bytes.size()));
  // The files were added after the platform started, so the file system is set up again before the
  // names are looked up.
  InitFileSystem();

  const std::pair<std::string, bool> cases[] = {
      // name, whether the file name space finds it
      {"user:evil.qomod", true},
      {"sub/deep.qomod", true},
      {"outside.qomod", true},
      {"memory.qomod", true},
      {"::" + mGame + "assets/real.qomod", true},
      {"missing.qomod", false},
      {"text.qomod", true},
      {"linked.qomod", true},
  };
  for (const auto& [name, found] : cases) {
    // Checks first that the name resolves as expected. For the names marked true, the refusal then
    // cannot be put down to a file that was not found.
    EXPECT_EQ(!ResolvePath(name.c_str(), true).IsEmpty(), found) << name;
    EXPECT_FALSE(GetHostSeam().AddHandlerLibrary(name.c_str())) << name;
  }
  EXPECT_EQ(State()->GetState("handlerlibrary"), "");
  EXPECT_TRUE(HandlerLog().empty()) << "no library code ran";
  EXPECT_FALSE(IsLoaded(user + "/evil.qomod"));
}

// The first library runs CreateHandler(), which notes "create nothing" and returns null. The
// second would note "create" if it were called, so its silence shows that the missing
// DestroyHandler is noticed before a handler is made.
TEST_F(THandlerLibraryTest, ALibraryThatMakesNoHandlerOrCannotReleaseItIsUnloadedAgain) {
  Install("nohandler", mGame + "assets/nohandler.qomod");
  Install("nodestroy", mGame + "assets/nodestroy.qomod");
  NewPlatform();
  EXPECT_FALSE(GetHostSeam().AddHandlerLibrary("nohandler.qomod"));
  EXPECT_FALSE(GetHostSeam().AddHandlerLibrary("nodestroy.qomod"));
  EXPECT_FALSE(IsLoaded(mGame + "assets/nohandler.qomod"));
  EXPECT_FALSE(IsLoaded(mGame + "assets/nodestroy.qomod"));
  EXPECT_EQ(HandlerLog(), (std::vector<std::string>{"create nothing"})) << "no handler is made without a way to release it";
  // The handler in the second library would answer yes here, so a no shows that it did not join
  // the chain.
  EXPECT_FALSE(State()->QueryRestartMode());
}

// Uses the handler class directly, with no platform and no library behind it. A change is not
// taken, a read returns the current value it was given, and the questions are answered no.
TEST_F(THandlerLibraryTest, WithoutALibraryEveryQuestionGetsTheDefaultAnswer) {
  TDllGameState handler;
  EXPECT_FALSE(handler.SetState("mute", "1"));
  EXPECT_STREQ(handler.GetState("systemmode", "as is"), "as is");
  EXPECT_FALSE(handler.QueryRestartMode());
  EXPECT_FALSE(handler.QueryJumpToMenu());
  EXPECT_FALSE(handler.QueryMuteGame());
  EXPECT_FALSE(handler.QueryPaused());
}

}  // namespace
