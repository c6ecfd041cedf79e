// The movie host: the control-missing path this platform takes, and with a fake control
// the version check, the movie variables and the window manager's flags.
#include <filesystem>

#include "fakeflashcontrol.h"
#include "core/window/flashhost.h"
#include "core/window/windowsystemseams.h"
#include "scriptfixture.h"
#include "win/shell/windowsystemseam.h"
#include "win/shell/settings.h"

namespace {

// Starts and stops movies through TFlashHost and checks what it does to the control, the cursor
// and the window manager. Without a factory there is no control and Start has to fail cleanly;
// with the fake factory the log shows the exact calls and their order. Starting changes state
// outside the host, such as suspended drawing and blocked mouse input, so the tests check that a
// failed start or a stop puts it back. The last test goes through the script, which holds the
// movie itself.
class FlashHostTest : public TScriptTest {
 protected:
  void SetUp() override {
    TScriptTest::SetUp();
    WriteAsset("intro.swf", "movie");
  }
  void TearDown() override {
    // The factory pointer outlives the test while mFactory is a member of the fixture, so it is
    // cleared before the fixture is destroyed.
    SetFlashControlFactory(nullptr);
    TScriptTest::TearDown();
  }
  // The calls made of the control, in order.
  std::vector<std::string> ControlCalls() {
    std::vector<std::string> out;
    // Taking the log empties it, so each call covers only what came since. Entries about making or
    // destroying a control have other prefixes and are left out.
    for (const std::string& entry : TakeLog())
      if (entry.rfind("call ", 0) == 0 || entry.rfind("put ", 0) == 0) out.push_back(entry);
    return out;
  }
  std::string MoviePath() { return (mFolder / "assets" / "intro.swf").string(); }
  TFakeFactory mFactory;
};

TEST_F(FlashHostTest, WithoutTheControlStartFailsAndRestoresEverything) {
  TFlashHost host("intro.swf");
  // The arguments are loop, translate and allow input. No factory is set here, so there is no
  // control to make.
  EXPECT_FALSE(host.Start(false, true, true));
  EXPECT_FALSE(host.HasControl());
  EXPECT_TRUE(mHost.mCursorShown);
  EXPECT_FALSE(mManager->IsSuspended());
  EXPECT_FALSE(mManager->IsMouseBlocked());
  EXPECT_FALSE(host.IsPlaying());
  TakeLog();
  host.Stop();
  host.Stop();
  EXPECT_TRUE(mHost.mCursorShown);
  EXPECT_TRUE(Filter(TakeLog(), "begin").empty()) << "no movie was shown, so no frame is painted over it";
}

TEST_F(FlashHostTest, AControlBelowTheRequiredVersionFails) {
  // A number in the setting is the lowest major version that starts: 9 refuses 8 and takes 9. With
  // no number the limit depends on translation: 6 with it (5 fails, 6 starts) and 4 without it (3
  // fails, 4 starts).
  const struct {
    i32 major;
    const char* setting;
    bool translate;
    bool starts;
  } cases[] = {
      {8, "9", false, false}, {9, "9", false, true}, {5, "", true, false},
      {6, "", true, true},    {4, "", false, true},  {3, "", false, false},
      {6, "2", true, true},
  };
  SetFlashControlFactory(&mFactory);
  for (const auto& c : cases) {
    gSettings["flashmajorversion"] = c.setting;
    // Set before Start, because the control copies the setup when it is made.
    mFactory.mSetup.major = c.major;
    TFlashHost host("intro.swf");
    EXPECT_EQ(host.Start(false, c.translate, false), c.starts) << c.major << " against " << c.setting;
    EXPECT_EQ(host.HasControl(), c.starts) << "a failed start leaves no control windows";
    host.Stop();
    TakeLog();
  }
}

TEST_F(FlashHostTest, WithoutTranslationTheMovieOnlyGetsItsFileAndLoop) {
  SetFlashControlFactory(&mFactory);
  TFlashHost host("intro.swf");
  TakeLog();
  ASSERT_TRUE(host.Start(true, false, false));
  // The whole list is compared, so a stray Stop, GetVariable or Play would fail here.
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"put Movie " + MoviePath(), "put Loop true"}));
}

TEST_F(FlashHostTest, TranslationFillsTheListedTextVariables) {
  // A name counts only when a semicolon ends it, so "title;body" sets title and leaves body out.
  // When the variable can't be read, nothing is set but the movie still plays.
  const struct {
    const char* names;
    std::vector<std::string> set;
  } cases[] = {
      {"title;body;", {"call SetVariable title=", "call SetVariable body="}},
      {"title;body", {"call SetVariable title="}},
      {"", {}},
  };
  SetFlashControlFactory(&mFactory);
  for (const auto& c : cases) {
    mFactory.mSetup.textVarNames = c.names;
    TFlashHost host("intro.swf");
    TakeLog();
    ASSERT_TRUE(host.Start(false, true, false)) << c.names;
    // The variables are filled between Stop and Play, so the movie does not run on while its texts
    // are being set.
    std::vector<std::string> expected = {"put Movie " + MoviePath(), "put Loop false", "call Stop",
                                         "call GetVariable textvarnames"};
    expected.insert(expected.end(), c.set.begin(), c.set.end());
    expected.push_back("call Play");
    EXPECT_EQ(ControlCalls(), expected) << c.names;
  }
}

TEST_F(FlashHostTest, APlayingMovieSuspendsDrawingAndTakesTheInput) {
  SetFlashControlFactory(&mFactory);
  {
    // The block destroys this host before the second one starts, so the two never hold the
    // manager's flags together.
    TFlashHost host("intro.swf");
    ASSERT_TRUE(host.Start(false, false, true));
    EXPECT_FALSE(mHost.mCursorShown) << "the engine cursor is hidden while the movie plays";
    EXPECT_TRUE(mManager->IsSuspended());
    EXPECT_TRUE(mManager->IsMouseBlocked());
    EXPECT_TRUE(host.IsPlaying());
    mFactory.mSetup.playing = false;
    TakeLog();
    host.Stop();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Filter(log, "control destroyed").size(), 1u);
    // The rectangle is the full 800 by 600 screen.
    EXPECT_EQ(Filter(log, "rect 0,0,800,600").size(), 1u) << "the screen is painted over the movie";
    EXPECT_FALSE(mManager->IsSuspended());
    EXPECT_FALSE(mManager->IsMouseBlocked());
    EXPECT_TRUE(mHost.mCursorShown);
    host.Stop();
    EXPECT_TRUE(Filter(TakeLog(), "control").empty()) << "a second stop does nothing";
  }
  TFlashHost blocked("intro.swf");
  ASSERT_TRUE(blocked.Start(false, false, false));
  EXPECT_FALSE(mManager->IsMouseBlocked()) << "without input the movie leaves the mouse alone";
}

TEST_F(FlashHostTest, MissingFilesAndABrokenDisplayFail) {
  SetFlashControlFactory(&mFactory);
  // The factory is in place, so the absent file is the only thing that can stop this start.
  TFlashHost missing("absent.swf");
  EXPECT_FALSE(missing.Start(false, false, false));
  EXPECT_FALSE(missing.HasControl());
  gSettings["dxbroken"] = "1";
  TakeLog();
  TFlashHost broken("intro.swf");
  EXPECT_FALSE(broken.Start(false, false, false));
  // The setting is checked before the factory is asked, so no control is made even for a moment.
  EXPECT_TRUE(Filter(TakeLog(), "create").empty());
  EXPECT_TRUE(mHost.mCursorShown);
}

TEST_F(FlashHostTest, TheScriptOwnsOneMovieAtATime) {
  SetFlashControlFactory(&mFactory);
  // The script function takes the file, loop and allow input. The first movie refuses input and
  // the second takes it, so the blocked mouse below belongs to the second.
  Run("gFirst = StartMovie('intro.swf', false, false)");
  EXPECT_EQ(Eval("gFirst"), "true");
  TFlashHost* first = mScript->GetMovie();
  ASSERT_NE(first, nullptr);
  TakeLog();
  Run("gSecond = StartMovie('intro.swf', false, true) gPlaying = IsMoviePlaying()");
  EXPECT_EQ(Filter(TakeLog(), "control destroyed").size(), 1u) << "the earlier movie was stopped first";
  EXPECT_EQ(Eval("gPlaying"), "true");
  EXPECT_TRUE(mManager->IsMouseBlocked());
  // The platform's close request reaches the script through the window-system seam.
  InstallWindowSystemSeams();
  // The close request goes through the script, and has to leave the Lua stack as high as it found
  // it.
  const i32 top = lua_gettop(L());
  GetWindowSystemSeam().StopMovieOnClose(mManager);
  // Taken out again so that the seams do not stay in place for later tests.
  RemoveWindowSystemSeams();
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(mScript->GetMovie(), nullptr);
  EXPECT_FALSE(mManager->IsSuspended());
  EXPECT_FALSE(mManager->IsMouseBlocked());
}

}  // namespace
