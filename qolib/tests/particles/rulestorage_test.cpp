// What an effect script has the engine keep or do for it outside its state: compiled
// rules count against a limited state's memory ceiling (a game's state counts nothing),
// and clearing a large particle block counts toward the instruction limit.
#include <string>

#include "lua/lib/lauxlib.h"
#include "systemfixture.h"

namespace {

constexpr size_t kSmallCeiling = size_t(4) << 20;

// Errors land in the global "failure": a run's through _ALERT, a memory error's (which
// no handler sees) through LuaErrorMessage.
void CatchFailure(TLuaParticleSystem& s) {
  s.GetScript()->DoLuaString("failure = '' function _ALERT(m) failure = m end function LuaErrorMessage(m) failure = m end");
}

std::string Failure(TLuaParticleSystem& s) { return s.GetScript()->GetString("failure").CStr(); }

size_t StateBytes(lua_State* L) { return size_t(lua_getgccount(L)) * 1024; }

// The rule-adding loop of these tests: each pass compiles one rule of six instructions.
const char* const kRuleLoop = "rules = 0\nfor i = 1, 100000 do pPosition:Anim(pPosition + 1) rules = i end";

TEST_F(ParticleSystemTest, RulesCompiledInALoopStopAtALimitedStatesCeiling) {
  TLuaParticleSystem s;
  CatchFailure(s);
  lua_State* L = s.GetState();
  const size_t before = StateBytes(L);
  lua_setmemlimit(L, before + kSmallCeiling);
  s.Load(kRuleLoop);
  // Reported at the line that asked for the memory: the built-in script's CompileParameters
  // (its table or its closure) when the rules' storage crosses the ceiling, or the loop's own
  // line when the state's next allocation does (which comes first depends on the state's
  // exact byte count).
  const std::string failure = Failure(s);
  EXPECT_TRUE(failure == "Lua Error: [string \"particles.lua\"]:74: not enough memory\n\twhen running" ||
              failure == "Lua Error: [string \"particles.lua\"]:80: not enough memory\n\twhen running" ||
              failure == "Lua Error: [string \"rules = 0...\"]:2: not enough memory\n\twhen running")
      << failure;
  const double rules = Number(s, "rules");
  EXPECT_GT(rules, 100) << "the ceiling leaves room for real effects";
  EXPECT_LT(rules, 100000);
  EXPECT_EQ(s.GetAnimList().size(), size_t(rules) * 6);
  EXPECT_LE(s.GetStorage().GetBytes(), kSmallCeiling);
  // Starting over gives the count back: the same loop in the same state stops as far.
  const size_t counted = s.GetStorage().GetBytes();
  s.Init();
  EXPECT_EQ(s.GetStorage().GetBytes(), 0u);
  EXPECT_GT(counted, 0u);
}

TEST_F(ParticleSystemTest, ARuleCutShortGivesBackItsShare) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Ten rules, then a rule left unfinished in each way the compiler meets one.
  const Case cases[] = {
      {"never accumulated", "for i = 1, 1000 do CompileParam(pPosition + 1) end"},
      {"too many arguments", "local big = {} for i = 1, 300 do big[i] = 1 end pPosition:Anim(CreateValue('fVec', big))"},
      {"an unknown function", "pPosition:Anim(pPosition + CreateValue('nosuch', {1}))"},
      {"cut by an error", "for i = 1, 1000 do CompileParam(pPosition + 1) end error('x')"},
  };
  const std::string ten = "for i = 1, 10 do pPosition:Anim(pPosition + 1) end\n";
  TLuaParticleSystem reference;
  lua_setmemlimit(reference.GetState(), StateBytes(reference.GetState()) + kSmallCeiling);
  reference.Load(ten.c_str());
  const size_t tenRules = reference.GetStorage().GetBytes();
  ASSERT_GT(tenRules, 0u);
  for (const Case& c : cases) {
    TLuaParticleSystem s;
    CatchFailure(s);
    lua_setmemlimit(s.GetState(), StateBytes(s.GetState()) + kSmallCeiling);
    s.Load((ten + c.text).c_str());
    EXPECT_EQ(s.GetAnimList().size(), 60u) << c.name;
    EXPECT_EQ(s.GetStorage().GetBytes(), tenRules) << c.name << ": " << Failure(s);
  }
}

TEST_F(ParticleSystemTest, AGamesStateWithoutACeilingCountsNoRules) {
  TLuaParticleSystem s;
  CatchFailure(s);
  s.Load("for i = 1, 1000 do pPosition:Anim(pPosition + 1) end");
  EXPECT_EQ(Failure(s), "");
  EXPECT_EQ(s.GetAnimList().size(), 6000u);
  EXPECT_EQ(s.GetStorage().GetBytes(), 0u);
}

// A count hook that fails the run once the state has run (or been charged) so many
// instructions: a limit measured in work, the same in every build.
void LimitInstructions(lua_State* L, int count) {
  lua_sethook(L, [](lua_State* L, lua_Debug*) { luaL_error(L, "instruction limit"); }, LUA_MASKCOUNT, count);
}

// Five calls with a handful of instructions around them: only what each call charges for
// the 64 MB block it clears can reach the limit.
TEST_F(ParticleSystemTest, ClearingLargeBlocksCountsTowardTheInstructionLimit) {
  TLuaParticleSystem s;
  CatchFailure(s);
  s.Load("m = Allocate(54)");  // 64 floats a particle with the renderer's 10
  LimitInstructions(s.GetState(), 2000000);
  s.Load("calls = 0\nfor i = 1, 5 do SetNumParticles(1000000) calls = i end");
  lua_sethook(s.GetState(), nullptr, 0, 0);
  EXPECT_NE(Failure(s).find("instruction limit"), std::string::npos) << Failure(s);
  EXPECT_LT(Number(s, "calls"), 5);
}

}  // namespace

namespace {

// A step's animation runs every rule over every particle, after the script's Update has
// returned: a limited run counts that work too, a batch of particles at a time, and its
// stop leaves every particle either stepped or not.
TEST_F(ParticleSystemTest, AnAnimationPassIsStoppedByTheInstructionLimit) {
  // The first rule list runs in batches, the second (fPick has no batch form) particle
  // by particle.
  for (const char* rule : {"pPosition:Anim(pPosition + Vec2(1, 0))", "pPosition:Anim(pPosition + fPick(Vec2(1, 0)))"}) {
    TLuaParticleSystem s;
    CatchFailure(s);
    s.Load((std::string("SetNumParticles(10000)\nfor i = 1, 100 do ") + rule + " end\nCreateParticles(10000)").c_str());
    ASSERT_EQ(s.GetParticleCount(), 10000u) << Failure(s);
    LimitInstructions(s.GetState(), 1000000);  // a quarter of the pass
    s.Animate(16);
    lua_sethook(s.GetState(), nullptr, 0, 0);
    int stepped = 0;
    for (f32* record : s.GetCollection().GetLiveList()) {
      EXPECT_TRUE(record[0] == 0 || record[0] == 100) << record[0];
      stepped += record[0] == 100;
    }
    EXPECT_GT(stepped, 0) << rule;
    EXPECT_LT(stepped, 5000) << rule;
    EXPECT_EQ(s.GetParticleCount(), 10000u);
    EXPECT_EQ(lua_gettop(s.GetState()), 0);
  }
}

}  // namespace
