// The portal handler and its host link: the call texts of whole sessions as the host
// window joins them, the one-time requests, the host pause, the link's muting on the
// silent sound device, and what the Vellup switch alone does. Time is the stand-in's
// manual clock.
#include <algorithm>
#include <functional>

#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "portalfixture.h"
#include "win/host/hostlink.h"
#include "win/shell/hostseam.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/sound/soundmanager.h"

namespace {

const char* const kLoadBroadcast = "LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")";
const char* const kSessionReady = "SessionReady(\"<data></data>\")";
const char* const kGameEnd = "GameEnd(\"<gamedata></gamedata>\")";

std::string ScoreBroadcast(int score, int seconds) {
  return "ScoreBroadcast(\"<game><score>" + std::to_string(score) + "</score><time>" + std::to_string(seconds) +
         "</time></game>\")";
}

// Plays a whole session in which the host answers the pausing calls with its request codes. The
// clock moves only through QoTimeAdvance(), so the seconds in the texts are exact.
TEST_F(TPortalTest, AHuxSessionPostsItsCallsAndPausesAfterEachPausingCall) {
  StartPortal("-hux");
  Set("loadbroadcast", "0");
  Set("sessionready", "0");
  EXPECT_EQ(TakeCalls(), (Calls{kLoadBroadcast, kSessionReady}));
  EXPECT_TRUE(TGameState::QueryPaused()) << "the load broadcast paused the game";
  Host(5);
  EXPECT_FALSE(TGameState::QueryPaused());

  Set("gamemode", "arcade");
  EXPECT_EQ(TakeCalls(), (Calls{"GameReady(\"<data><mode>arcade</mode></data>\")"}));
  EXPECT_TRUE(TGameState::QueryPaused());
  Host(10);

  Host(7);
  // The first score goes out at 0 s. The one at 3 s is held back, and the one at 6 s is sent
  // because more than five seconds have passed. The final submit carries the latest score, 300,
  // whether or not a broadcast was due.
  Set("score", "100");
  QoTimeAdvance(3000);
  Set("score", "200");  // within five seconds of the last broadcast
  QoTimeAdvance(3000);
  Set("score", "300");
  EXPECT_EQ(TakeCalls(), (Calls{ScoreBroadcast(100, 0), ScoreBroadcast(300, 6)}));
  EXPECT_FALSE(TGameState::QueryPaused()) << "score broadcasts do not pause";

  // The breakpoint number is counted by the portal and not taken from the value, which is "1" both
  // times.
  Set("breaknow", "1");
  Host(6);
  Set("breaknow", "1");
  Host(9);
  Set("gameover", "1");
  EXPECT_EQ(TakeCalls(), (Calls{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")",
                                "GameBreak(\"<data><breakpoint>2</breakpoint></data>\")",
                                "ScoreSubmit(\"<game><score>300</score><time>6</time></game>\")", kGameEnd}));
  EXPECT_TRUE(TGameState::QueryPaused()) << "the game end pauses";
  EXPECT_FALSE(mHost->SawBytesPastTheText());
  EXPECT_EQ(mHost->PendingBytes(), 0u);
}

// Follows the restart interval through a game pause. The pause of 4 s does not count, so the clock
// reads 10 s after the first advance and 11 s after the second, and only 11 is past the interval
// of 10.
TEST_F(TPortalTest, AQuarvSessionNeverPausesAndRestartsOnceItsIntervalHasPassed) {
  StartPortal("-quarv -com_interval=10");
  Set("loadbroadcast", "0");
  Set("sessionready", "0");
  Set("gamemode", "duel");
  EXPECT_EQ(TakeCalls(), (Calls{kSessionReady, "GameReady(\"<data><mode>duel</mode></data>\")"}))
      << "no load broadcast outside Hux mode";
  EXPECT_FALSE(TGameState::QueryPaused());

  Host(7);
  // Neither state causes a call of its own. Both are kept and show up in the score submit at the
  // end.
  Set("level", "2");
  Set("sublevel", "3");
  Set("pause", "1");
  Set("pause", "1");  // unchanged: nothing
  QoTimeAdvance(4000);  // the game's clock stands while it is paused
  Set("pause", "0");
  EXPECT_EQ(TakeCalls(), (Calls{"GamePause(\"<data>true</data>\")", "GamePause(\"<data>false</data>\")"}));

  QoTimeAdvance(10000);
  EXPECT_EQ(Get("restartbutton"), "0") << "10 s is not past an interval of 10 s";
  QoTimeAdvance(1000);
  EXPECT_EQ(Get("restartbutton"), "1");
  Set("restartbutton", "1");
  EXPECT_EQ(TakeCalls(), Calls{}) << "no restart before a score was submitted";

  // The broadcast shows 11 s, which is 10 plus 1 without the paused 4.
  Set("score", "250");
  Set("gameover", "1");
  // The same request posted nothing earlier. It goes through now because the game over has
  // submitted a score.
  Set("restartbutton", "1");
  EXPECT_EQ(TakeCalls(),
            (Calls{ScoreBroadcast(250, 11),
                   "ScoreSubmit(\"<game><score>250</score><time>11</time><level>2</level><sublevel>3</sublevel></game>\")",
                   kGameEnd, "Restart"}));
  EXPECT_FALSE(TGameState::QueryPaused());
}

// A call always needs room for its zero byte. The game end text has 32 characters, which fill four
// pieces exactly, so (32 + 8) / 8 gives a fifth piece for the zero byte alone.
TEST_F(TPortalTest, EachCallTakesItsLengthPlusEightDividedByEightPiecesFromAZeroedBlock) {
  StartPortal("-quarv -com_interval=0");
  Set("sessionready", "0");  // 29 characters: the zero byte is byte 5 of the fourth piece
  Set("sessionready", "0");  // sent once only
  Host(7);
  // One second is past the interval of 0, so the restart below is due.
  QoTimeAdvance(1000);
  Set("gameover", "1");
  Set("restartbutton", "1");  // "Restart": 7 characters, one piece
  const Calls calls = TakeCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].size(), 29u);
  EXPECT_EQ(calls[3], "Restart");
  // Must follow TakeCalls(), which delivers the waiting messages that are counted here.
  const std::vector<size_t> counts = mHost->TakeMessageCounts();
  ASSERT_EQ(counts.size(), calls.size());
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(counts[i], (calls[i].size() + 8) / 8) << calls[i];
  EXPECT_FALSE(mHost->SawBytesPastTheText()) << "the bytes after the zero byte are zero";
}

// Requests 7 and 8 ask for a restart only when a game was already started, and request 1 for the
// menu resets that. Each question hands its request out once and then answers no until the host
// asks again.
TEST_F(TPortalTest, NewGamesRequestRestartsOnceAndTheMenuMakesTheNextGameAFirstOne) {
  StartPortal("-hux");
  Host(7);
  EXPECT_FALSE(State()->QueryRestartMode()) << "the first new game only starts the clock";
  Host(7);
  EXPECT_TRUE(State()->QueryRestartMode());
  EXPECT_FALSE(State()->QueryRestartMode()) << "taken once";
  Host(1);
  EXPECT_TRUE(State()->QueryJumpToMenu());
  EXPECT_FALSE(State()->QueryJumpToMenu());
  Host(7);
  EXPECT_FALSE(State()->QueryRestartMode()) << "after the menu a new game is a first one again";
  Host(8);
  EXPECT_TRUE(State()->QueryRestartMode());
  Host(99);  // unknown codes do nothing
  EXPECT_FALSE(State()->QueryRestartMode());
}

// Several causes can silence the game, and the 0.8 set at the start must come back once none of
// them holds. Resuming with request 5 is not enough before the first game, as the game is still
// outside play.
TEST_F(TPortalTest, TheLinkSilencesTheGameOutsidePlayAndWhileMutedOrPaused) {
  StartPortal("-hux");
  Sound()->SetMasterVolume(0.8f);
  Set("sessionready", "0");
  EXPECT_FLOAT_EQ(MasterVolume(), 0.0f) << "Hux mode is silent before the first game";
  EXPECT_TRUE(State()->QueryMuteGame());
  Host(5);
  EXPECT_FLOAT_EQ(MasterVolume(), 0.0f);
  Host(7);
  EXPECT_FLOAT_EQ(MasterVolume(), 0.8f);
  EXPECT_FALSE(State()->QueryMuteGame());

  struct Step {
    const char* what;
    std::function<void()> silence, sound;
  };
  const Step steps[] = {
      {"the game's mute", [&] { Set("mute", "1"); }, [&] { Set("mute", "0"); }},
      {"the host's mute", [&] { Host(2); }, [&] { Host(3); }},
      {"the game's pause", [&] { Set("pause", "1"); }, [&] { Set("pause", "0"); }},
      {"the host's pause", [&] { Host(4); }, [&] { Host(5); }},
  };
  // Each cause is switched on and off alone, and the volume is checked after both. A cause that
  // failed to clear would also show up in the steps after it.
  for (const Step& step : steps) {
    step.silence();
    EXPECT_FLOAT_EQ(MasterVolume(), 0.0f) << step.what;
    step.sound();
    EXPECT_FLOAT_EQ(MasterVolume(), 0.8f) << step.what;
  }
  // The "0" is the value from the first step. Taking "mute" keeps the game state away from the
  // volume but does not keep the value out of the table.
  EXPECT_EQ(Get("mute"), "0") << "the portal took \"mute\"; the table still holds it";

  Set("gameover", "1");
  EXPECT_FLOAT_EQ(MasterVolume(), 0.0f) << "silent again after the game";
}

// Unlike in Hux mode the volume stays at 0.6 before any game has started. The game's own mute
// still works at that point.
TEST_F(TPortalTest, QuarvModeIsNotSilentOutsidePlay) {
  StartPortal("-quarv");
  Sound()->SetMasterVolume(0.6f);
  Set("sessionready", "0");
  EXPECT_FLOAT_EQ(MasterVolume(), 0.6f);
  Set("mute", "1");
  EXPECT_FLOAT_EQ(MasterVolume(), 0.0f);
}

// The second pause request comes 2 s into the first pause and starts no count of its own. The
// total is 2000 + 1000 = 3000 ms and not 4000, and the extra resume at the end adds nothing.
TEST_F(TPortalTest, NestedHostPausesEndAtTheFirstResumeAndCountTheirTimeOnce) {
  StartPortal("-hux");
  Host(7);
  TPlatformData* data = mPlatform->GetData();
  // Read before the pause, so that the comparison below shows the whole 3 s left out of engine
  // time.
  const u32 engineBefore = mPlatform->GetTime();
  Host(4);
  EXPECT_TRUE(TGameState::QueryPaused());
  EXPECT_FALSE(data->mCursorVisible) << "the engine's cursor is hidden during the host pause";
  EXPECT_EQ(QoCurrentCursor(), LoadCursorA(nullptr, IDC_ARROW)) << "the system's arrow shows instead";
  QoTimeAdvance(2000);
  Host(4);
  QoTimeAdvance(1000);
  Host(5);
  EXPECT_FALSE(TGameState::QueryPaused());
  EXPECT_TRUE(data->mCursorVisible);
  Host(5);
  EXPECT_EQ(GetHostSeam().GetPortalPausedTime(), 3000u);
  EXPECT_EQ(mPlatform->GetTime(), engineBefore) << "engine time leaves the host pause out";
  Set("score", "1");
  EXPECT_EQ(TakeCalls(), (Calls{ScoreBroadcast(1, 0)})) << "the game's clock stood still";
}

// A recording handler added behind the portal sees only what the portal passes on. Of the seven
// states set, four come through.
TEST_F(TPortalTest, VellupAloneTakesItsStatesButPostsNothingAndIgnoresTheHost) {
  StartPortal("-vellup");
  auto* after = new TRecordingHandler("after", &mLog);
  TGameState::AddHandler(after);
  EXPECT_EQ(Get("systemmode"), "vellup");
  for (const char* name : {"loadbroadcast", "sessionready", "mute", "gamemode", "breaknow", "score", "gameover"})
    Set(name, "1");
  // In Hux mode the second new game request would ask for a restart and request 4 would pause the
  // game. Here both questions are still answered no.
  Host(7);
  Host(7);
  Host(4);
  EXPECT_EQ(TakeCalls(), Calls{});
  EXPECT_FALSE(State()->QueryRestartMode());
  EXPECT_FALSE(TGameState::QueryPaused());
  // The recorder also logs reads and questions, so everything but the changes is removed before
  // the comparison.
  mLog.erase(std::remove_if(mLog.begin(), mLog.end(), [](const std::string& e) { return e.find(" set ") == std::string::npos; }),
             mLog.end());
  EXPECT_EQ(mLog, (Calls{"after set gamemode=1", "after set breaknow=1", "after set score=1", "after set gameover=1"}))
      << "windowmessage, loadbroadcast, sessionready and mute are taken";
}

// The name for several switches follows no plain ranking. Vellup is named when it stands with Hux,
// but Quarv is named before Vellup, and Hux is named when all three are given.
TEST_F(TPortalTest, SystemModeNamesThePortalAndSeveralSwitchesMakeOneHandler) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"-hux", "hux"}, {"-quarv", "quarv"}, {"-vellup", "vellup"},
      {"-hux -vellup", "vellup"}, {"-quarv -vellup", "quarv"}, {"-hux -quarv -vellup", "hux"},
  };
  for (const auto& [line, mode] : cases) {
    StartPortal(line);
    EXPECT_EQ(Get("systemmode"), mode) << line;
    DeletePlatform();
  }
  // With one handler per switch each report would be posted more than once. The numbers 1 and 2
  // also show that one counter serves both reports.
  StartPortal("-hux -quarv -vellup");
  Set("breaknow", "1");
  Set("breaknow", "1");
  EXPECT_EQ(TakeCalls(), (Calls{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")",
                                "GameBreak(\"<data><breakpoint>2</breakpoint></data>\")"}))
      << "one handler: one call per report";
}

// Three seconds into a game the button is due if an interval was read and is shorter than that. No
// interval and an interval of 0 differ: without one the button is not due, while "=x" reads as 0
// and 3 s is past it.
TEST_F(TPortalTest, TheRestartIntervalIsReadWithinTheCommandLine) {
  const std::pair<const char*, const char*> cases[] = {
      // command line, "restartbutton" 3 s into a game
      {"-quarv -com_interval=2", "1"},
      {"-quarv -com_interval 5", "0"},
      {"-quarv -com_interval=", "0"},  // nothing after the option: no interval
      {"-quarv -com_interval", "0"},
      {"-quarv", "0"},
      {"-quarv -com_interval=x", "1"},  // no digits read as 0 seconds
  };
  for (const auto& [line, due] : cases) {
    StartPortal(line);
    Host(7);
    QoTimeAdvance(3000);
    EXPECT_EQ(Get("restartbutton"), due) << line;
    DeletePlatform();
  }
}

// The fixed text around the mode has 39 characters. With 216 more that makes 255, and the zero
// byte brings it to 256. One more "m" goes over that, and the whole call is dropped rather than
// cut short.
TEST_F(TPortalTest, AGameModeTooLongForTheCallBufferIsNotSent) {
  StartPortal("-quarv");
  const std::string fits(216, 'm');
  Set("gamemode", fits.c_str());
  Set("gamemode", (fits + "m").c_str());
  const Calls calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "GameReady(\"<data><mode>" + fits + "</mode></data>\")");
}

// The same states would silence and pause a plain Hux game. With "-pq=1" in front nothing is
// posted, the volume stays at 0.7 and the game runs on.
TEST_F(TPortalTest, InHostWindowModeCallsOnlyMarkTheGameAsRunning) {
  StartPortal("-pq=1 -hux");
  Sound()->SetMasterVolume(0.7f);
  Set("sessionready", "0");
  Set("gamemode", "x");
  Set("score", "5");
  EXPECT_EQ(TakeCalls(), Calls{});
  EXPECT_FALSE(TGameState::QueryPaused());
  EXPECT_FLOAT_EQ(MasterVolume(), 0.7f);

  HWND window = QoCreateWindow(RECT{0, 0, 10, 10});
  SetCapture(window);
  // Requests from the host still work in this mode, although the calls to it are not posted.
  Host(4);
  EXPECT_EQ(GetCapture(), nullptr) << "the host's pause releases the mouse capture";
  EXPECT_TRUE(TGameState::QueryPaused());
  QoDestroyWindow(window);
}

// The parent window is cleared after the portal has started, so each call finds no window to go
// to. The host object still exists, and its empty list shows that nothing reached it.
TEST_F(TPortalTest, WithoutAHostWindowCallsAreLostQuietly) {
  StartPortal("-hux");
  mPlatform->GetData()->mExternalWindowParent = nullptr;
  Set("sessionready", "0");
  Host(5);
  Host(7);
  Set("score", "3");
  EXPECT_EQ(TakeCalls(), Calls{});
}

}  // namespace
