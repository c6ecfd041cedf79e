// The game state: its table, the "++" rule, the handler chain, "mute" on the sound device
// and the script functions, in an engine built as a game builds it.
#include <cmath>

#include "hostfixture.h"
#include "win/shell/platform.h"
#include "win/sound/soundmanager.h"

namespace {

using Log = std::vector<std::string>;

// The fixture's SetUp() makes no platform, so these calls run with no game state at all. The
// second GetInstance() shows that the first did not create one on demand.
TEST_F(THostTest, WithoutAPlatformThereIsNoGameStateAndNoneIsCreated) {
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
  TGameState::SetStateInt("score", 3);  // nothing to store it in; no crash
}

// The game state lives exactly as long as its platform. "level" is stored before the teardown so
// that the empty answer from the second platform proves a fresh table and not a reused one.
TEST_F(THostTest, ThePlatformCreatesTheGameStateAndItsTeardownDeletesIt) {
  NewPlatform();
  TGameState* state = State();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(State(), state) << "one instance";
  state->SetState("level", "4");
  DeletePlatform();
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
  NewPlatform();
  EXPECT_EQ(State()->GetState("level"), "") << "a new platform starts with an empty table";
}

// A name that starts with "++" is stored without that prefix, and the value passed along is
// ignored. The new value is the integer read from the current text, plus one.
TEST_F(THostTest, PlusPlusStoresTheCurrentValuePlusOneWhateverValueIsPassed) {
  NewPlatform();
  struct Case {
    const char* name;
    const char* value;
    const char* key;
    const char* expected;
  };
  // The cases share one table and run in order, so a later one can build on an earlier one. The
  // first "++score" finds nothing and stores 1 despite the "99", and the second reads that 1 and
  // stores 2.
  const Case cases[] = {
      {"++score", "99", "score", "1"},   // never set: 0 + 1
      {"++score", "", "score", "2"},
      {"++", "x", "", "1"},              // the empty name
      {"+lives", "5", "+lives", "5"},    // one "+" is part of the name
      {"++lives", "0", "lives", "1"},
  };
  for (const Case& c : cases) {
    State()->SetState(c.name, c.value);
    EXPECT_EQ(State()->GetState(c.key), c.expected) << c.name << " " << c.value;
  }
  // At the integer limits: the largest value stays (no overflow), the smallest steps up,
  // and "--" is no rule, only part of a name.
  const Case limits[] = {
      {"big", "2147483647", "big", "2147483647"},       {"++big", "", "big", "2147483647"},
      {"huge", "99999999999", "huge", "99999999999"},   {"++huge", "", "huge", "2147483647"},
      {"small", "-2147483648", "small", "-2147483648"}, {"++small", "", "small", "-2147483647"},
      {"tiny", "-99999999999", "tiny", "-99999999999"}, {"++tiny", "", "tiny", "-2147483647"},
      {"--small", "5", "--small", "5"},
  };
  // A plain set keeps the text as it is, even one beyond the integer range, and only "++" converts
  // it. So "huge" still reads 99999999999 at first. The conversion then clamps it to 2147483647,
  // where it stays. "tiny" clamps to -2147483648 and steps up to -2147483647.
  for (const Case& c : limits) {
    State()->SetState(c.name, c.value);
    EXPECT_EQ(State()->GetState(c.key), c.expected) << c.name << " " << c.value;
  }
  State()->SetState("coins", "  -7");
  State()->SetState("++coins", "");
  EXPECT_EQ(State()->GetState("coins"), "-6") << "integer conversion skips white space, takes the sign";
}

// The increment reads its starting value through the handler chain and not straight from the
// table. With the handler answering "41" for "score", the table receives 42.
TEST_F(THostTest, PlusPlusCountsFromTheValueTheHandlersReport) {
  NewPlatform();
  // The test does not delete this handler. AddHandler() hands it to the game state, which deletes
  // its handlers when the platform goes.
  auto* handler = new TRecordingHandler("h", nullptr);
  handler->mReplaces = "score";
  handler->mAnswer = "41";
  TGameState::AddHandler(handler);
  State()->SetState("++score", "0");
  // Without this the handler would go on answering "41" and hide the number that was stored.
  handler->mReplaces.clear();
  EXPECT_EQ(State()->GetState("score"), "42");
}

// SetState() offers a change to the handlers in the order they were added and stops at the first
// that returns true. Here "score" reaches both, while "level" ends at the first, so the log has no
// "b set level=2".
TEST_F(THostTest, ChangesAreOfferedInOrderUntilAHandlerTakesThem) {
  NewPlatform();
  auto* first = new TRecordingHandler("a", &mLog);
  auto* second = new TRecordingHandler("b", &mLog);
  first->mTakes = "level";
  TGameState::AddHandler(first);
  TGameState::AddHandler(nullptr);  // ignored
  TGameState::AddHandler(second);
  State()->SetState("score", "10");
  State()->SetState("level", "2");
  EXPECT_EQ(mLog, (Log{"a set score=10", "b set score=10", "a set level=2"}));
  EXPECT_EQ(State()->GetState("level"), "2") << "a taken change is still stored";
}

// Each handler gets the answer of the one before it as the current value, and the last answer goes
// to the caller. The table holds "plain", the first handler turns it into "portal", and the second
// is shown "portal". A name that was never set travels the same way as an empty text.
TEST_F(THostTest, ReadsPassThroughEveryHandlerInOrder) {
  NewPlatform();
  auto* first = new TRecordingHandler("a", &mLog);
  auto* second = new TRecordingHandler("b", &mLog);
  first->mReplaces = "mode";
  first->mAnswer = "portal";
  TGameState::AddHandler(first);
  TGameState::AddHandler(second);
  State()->SetState("mode", "plain");
  // Drops the entries that the SetState() call made, so that the log compared below holds reads
  // only.
  mLog.clear();
  EXPECT_EQ(State()->GetState("mode"), "portal");
  EXPECT_EQ(State()->GetState("never"), "");
  EXPECT_EQ(mLog, (Log{"a get mode=plain", "b get mode=portal", "a get never=", "b get never="}));
}

// With no handlers every question is answered no. With two, the restart question ends at the
// first, which says yes, while the menu and pause questions go on to the second.
TEST_F(THostTest, QuestionsStopAtTheFirstHandlerThatAnswersTrue) {
  NewPlatform();
  EXPECT_FALSE(State()->QueryRestartMode());
  EXPECT_FALSE(State()->QueryJumpToMenu());
  EXPECT_FALSE(TGameState::QueryPaused());
  EXPECT_FALSE(State()->QueryMuteGame());

  auto* first = new TRecordingHandler("a", &mLog);
  auto* second = new TRecordingHandler("b", &mLog);
  first->mRestart = true;
  second->mMenu = second->mPaused = true;
  TGameState::AddHandler(first);
  TGameState::AddHandler(second);
  mLog.clear();
  EXPECT_TRUE(State()->QueryRestartMode());
  EXPECT_TRUE(State()->QueryJumpToMenu());
  EXPECT_TRUE(TGameState::QueryPaused());
  EXPECT_FALSE(State()->QueryMuteGame());
  // The mute question has one more step than the others. When no handler says yes, "mute" is read
  // from the table, and that read passes through the handlers too, which gives the two "get mute="
  // entries.
  EXPECT_EQ(mLog, (Log{"a restart", "a menu", "b menu", "a paused", "b paused", "a mute", "b mute", "a get mute=",
                       "b get mute="}));
}

// The volume is saved only on the change from sounding to muted, and given back on the change to
// unmuted. Volume -1 reads back what SetMasterVolume() set.
TEST_F(THostTest, MuteSavesTheMasterVolumeOnceAndGivesItBack) {
  NewPlatform();
  ASSERT_NE(Sound(), nullptr) << "the silent sound device";
  Sound()->SetMasterVolume(0.75f);
  State()->SetState("mute", "0");
  EXPECT_FLOAT_EQ(Sound()->GetGroupVolume(-1), 0.75f) << "unmuting what was never muted changes nothing";
  State()->SetState("mute", "1");
  EXPECT_FLOAT_EQ(Sound()->GetGroupVolume(-1), 0.0f);
  EXPECT_TRUE(State()->QueryMuteGame());
  // A different volume while muted makes a second save visible. If "2" saved again, the unmute
  // below would bring back 0.3 and not the 0.75 saved at "1".
  Sound()->SetMasterVolume(0.3f);
  State()->SetState("mute", "2");  // still muted: the saved volume stays
  State()->SetState("mute", "0");
  EXPECT_FLOAT_EQ(Sound()->GetGroupVolume(-1), 0.75f);
  EXPECT_FALSE(State()->QueryMuteGame());
}

// A taken change skips the game state's own work on the sound device, but the value is still
// stored. The handler's mMute is false, so the yes below can come only from the "1" in the table.
TEST_F(THostTest, AHandlerThatTakesMuteKeepsTheVolumeButTheTableStillAnswers) {
  NewPlatform();
  Sound()->SetMasterVolume(0.5f);
  auto* handler = new TRecordingHandler("h", nullptr);
  handler->mTakes = "mute";
  TGameState::AddHandler(handler);
  State()->SetState("mute", "1");
  EXPECT_FLOAT_EQ(Sound()->GetGroupVolume(-1), 0.5f);
  EXPECT_EQ(State()->GetState("mute"), "1");
  EXPECT_TRUE(State()->QueryMuteGame()) << "the handler says no, the table says yes";
}

TEST_F(THostTest, MuteWithoutSoundOnlyChangesTheTable) {
  // Passing false skips StartSound(), so there is no sound manager whose volume could be saved or
  // set.
  NewPlatform("", false);
  ASSERT_EQ(Sound(), nullptr);
  State()->SetState("mute", "1");
  EXPECT_TRUE(State()->QueryMuteGame());
  State()->SetState("mute", "0");
  EXPECT_FALSE(State()->QueryMuteGame());
}

// Values arrive from the script as text, so the number 3 is stored as "3" and the increment makes
// it "4". The increment is called with a name alone, as its value would be ignored anyway.
TEST_F(THostTest, ScriptsReachTheGameStateThroughItsFiveFunctions) {
  NewPlatform();
  auto* handler = new TRecordingHandler("h", nullptr);
  handler->mRestart = true;
  TGameState::AddHandler(handler);
  RunScript(
      "SetState('level', 3)\n"
      "SetState('paused', true)\n"
      "_SetState('++level')\n"
      "level = GetState('level')\n"
      "paused = GetState('paused')\n"
      "missing = GetState('nothing')\n"
      "answers = tostring(QueryMuteGame()) .. tostring(QueryRestartMode()) .. tostring(QueryJumpToMenu())\n");
  EXPECT_EQ(ScriptString("level"), "4");
  EXPECT_EQ(ScriptString("paused"), "1") << "the support library passes true as 1";
  EXPECT_EQ(ScriptString("missing"), "");
  // In the order asked: mute is no, restart is yes because of the handler's mRestart, and the menu
  // is no.
  EXPECT_EQ(ScriptString("answers"), "falsetruefalse");
}

// Handlers go in the order they were added, and by then GetInstance() already returns null. A
// handler's destructor therefore must not count on reaching the game state.
TEST_F(THostTest, HandlersAreDeletedAfterTheSingletonIsCleared) {
  NewPlatform();
  TGameState::AddHandler(new TRecordingHandler("a", &mLog));
  TGameState::AddHandler(new TRecordingHandler("b", &mLog));
  // Starts as true so that the check below passes only if a destructor really ran and wrote false.
  TRecordingHandler::sInstanceSeenAtDestruction = true;
  DeletePlatform();
  EXPECT_EQ(mLog, (Log{"a deleted", "b deleted"}));
  EXPECT_FALSE(TRecordingHandler::sInstanceSeenAtDestruction);
}

}  // namespace
