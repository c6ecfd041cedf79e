/*
 * Follows particles through a running system: how many are made, what their records start with,
 * how rules change them, when they expire and which record is used next. SetNumParticles builds
 * the record block, CreateParticles moves records from the free list to the live list and runs the
 * Init rules, and Update calls the script's Update before it animates. Values are read straight
 * from the records, where position is at 0, up at 2, scale at 4, colour at 5 and script members
 * from 10. Later tests cover what systems share: one script state and one random generator.
 */
#include <cstring>

#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/particles/t2dparticlerenderer.h"
#include "systemfixture.h"
#include "../support/chunkplace.h"

namespace {

// Collects one float of each live particle in list order, which is oldest first.
std::vector<f32> Ages(const TLuaParticleSystem& s, int member) {
  std::vector<f32> out;
  for (const f32* p : s.GetCollection().GetLiveList()) out.push_back(p[member]);
  return out;
}

TEST_F(ParticleSystemTest, CreateParticlesOwesFractionsAndPilesUpWhileFull) {
  struct EmissionCase {
    const char* label;
    i32 records;
    std::vector<f32> calls;
    std::vector<u32> created;  // particles made by each call
    f32 owed;                  // the accumulator after the last call
  };
  // The count is added to what is owed, and particles are made while more than 0 is owed, each
  // taking 1 off. 2.5 makes three and leaves -0.5, so the next 2.5 makes only two. A try that
  // finds no free record also takes 1 off and ends the call: 100 on 48 records leaves 100 - 48 - 1
  // = 51. With no records at all, nothing is owed.
  const EmissionCase cases[] = {
      {"no records", 0, {3}, {0}, 0.0f},
      {"full block", 48, {100}, {48}, 51.0f},
      {"a fraction", 10, {0.4f}, {1}, -0.6f},
      {"steady halves", 10, {0.5f, 0.5f, 0.5f, 0.5f}, {1, 0, 1, 0}, 0.0f},
      {"two and a half", 20, {2.5f, 2.5f, 2.5f, 2.5f}, {3, 2, 3, 2}, 0.0f},
      {"owed while full", 2, {3, 3, 0}, {2, 0, 0}, 1.0f},
  };
  for (const EmissionCase& c : cases) {
    TLuaParticleSystem s;
    s.SetNumParticles(c.records);
    for (size_t i = 0; i < c.calls.size(); ++i) {
      u32 before = s.GetParticleCount();
      s.CreateParticles(c.calls[i]);
      EXPECT_EQ(s.GetParticleCount() - before, c.created[i]) << c.label << " call " << i;
    }
    // The last case goes 3 - 3 = 0, then 3 - 1 = 2, then 2 - 1 = 1, as even a count of 0 tries
    // once while something is owed.
    EXPECT_FLOAT_EQ(s.GetEmissionAccumulator(), c.owed) << c.label;
  }
}

TEST_F(ParticleSystemTest, NewParticlesStartFromTheDefaultParticleAndTheirInitRules) {
  TLuaParticleSystem s;
  s.Load("pAge = Allocate(1)\npAge:Init(7)\npPosition:Init(Vec2(1, 2))\nSetNumParticles(4)");
  s.CreateParticles(1);
  const f32* p = s.GetCollection().GetLiveList().front();
  // Floats 2 to 9 come from the default particle: up (0, -1), scale 1, a colour of ones and a 0.
  // The Init rules supply the position and the age at float 10.
  const f32 expected[11] = {1, 2, 0, -1, 1, 1, 1, 1, 1, 0, 7};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(p[i], expected[i]) << "float " << i;
}

TEST_F(ParticleSystemTest, ParticlesExpireOldestFirstAndRecordsAreReused) {
  TLuaParticleSystem s;
  // Three records are needed although only two particles outlive a step: on the third step the new
  // particle is made before the oldest has expired.
  s.Load(
      "pAge = Allocate(1)\n"
      "pAge:Anim(pAge + fAge())\n"
      "Anim(fExpire(fGreater(pAge, 40)))\n"
      "SetNumParticles(3)\n"
      "function Update(seconds) CreateParticles(1) end");
  // Taken before anything is created, when the first free record is record 0.
  const f32* block = s.GetCollection().GetFreeList().front();
  const u32 stride = s.GetCollection().GetRecordFloats();
  // One particle per 16 ms step; each lives until its age passes 40 (its third step).
  s.Update(16);
  s.Update(16);
  // A particle is animated in the step that makes it, so the newest already has age 16.
  EXPECT_EQ(Ages(s, 10), (std::vector<f32>{32, 16}));
  s.Update(16);
  EXPECT_EQ(Ages(s, 10), (std::vector<f32>{32, 16})) << "the oldest left";
  ASSERT_EQ(s.GetCollection().GetFreeList().size(), 1u);
  EXPECT_EQ(s.GetCollection().GetFreeList().front(), block) << "record 0 is free again";
  s.Update(16);
  EXPECT_EQ(Ages(s, 10), (std::vector<f32>{32, 16}));
  EXPECT_EQ(s.GetCollection().GetLiveList().back(), block) << "the newest particle reuses record 0";
  EXPECT_EQ(s.GetCollection().GetFreeList().front(), block + stride) << "record 1 left next";
}

TEST_F(ParticleSystemTest, AParticleExpiredByItsInitRulesLeavesAtItsFirstAnimation) {
  TLuaParticleSystem s;
  s.Load("Init(fExpire(1))\nAnim(fExpire(fGreater(fAge(), 0)))\nSetNumParticles(2)");
  s.CreateParticles(1);
  // The fExpire in the Init rule does not stop creation; the particle counts as live until the
  // first Animate. There fAge() is the step of 16, which is over 0, so the animation rule expires
  // it.
  EXPECT_EQ(s.GetParticleCount(), 1u);
  s.Animate(16);
  EXPECT_EQ(s.GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, UpdateRunsTheScriptWithSecondsThenAnimates) {
  TLuaParticleSystem s;
  s.Load(
      "SetUpGravity(250)\n"
      "SetNumParticles(4)\n"
      "function Update(seconds) step = seconds; CreateParticles(1) end");
  s.Update(16);
  // Compared exactly with a double: seconds that had passed through a float would not equal 0.016.
  EXPECT_EQ(Number(s, "step"), 0.016);
  ASSERT_EQ(s.GetParticleCount(), 1u);
  const f32* p = s.GetCollection().GetLiveList().front();
  // SetUpGravity allocates pVelocity at 10, so its y is float 11: 250 * 0.016 = 4 per step. The
  // second Update makes another particle, but p still points at the first one's record.
  EXPECT_FLOAT_EQ(p[11], 4.0f) << "the new particle is animated with the full step";
  s.Update(16);
  EXPECT_FLOAT_EQ(p[11], 8.0f);
}

TEST_F(ParticleSystemTest, UnaryMinusNegates) {
  TLuaParticleSystem s;
  // The second rule negates what the first has just stored, so it depends on Init rules running in
  // the order they were given.
  s.Load("pPosition:Init(-Vec2(1, 2))\npUp:Init(-pPosition)\nSetNumParticles(1)");
  s.CreateParticles(1);
  const f32* p = s.GetCollection().GetLiveList().front();
  EXPECT_EQ(p[0], -1.0f);
  EXPECT_EQ(p[1], -2.0f);
  EXPECT_EQ(p[2], 1.0f);
  EXPECT_EQ(p[3], 2.0f);
}

TEST_F(ParticleSystemTest, ParticleCountsAreBoundedAndDropLiveParticles) {
  struct CountCase {
    i32 count;
    u32 capacity;
  };
  // Negative counts become 0 and the largest is held at 1,048,576 records.
  const CountCase cases[] = {{5, 5}, {0, 0}, {-3, 0}, {INT32_MIN, 0}, {INT32_MAX, 1u << 20}};
  for (const CountCase& c : cases) {
    TLuaParticleSystem s;
    s.SetNumParticles(3);
    // Makes live particles first, so that the count of 0 below shows that a new block drops them,
    // even when the new capacity is 5.
    s.CreateParticles(3);
    s.SetNumParticles(c.count);
    EXPECT_EQ(s.GetCollection().GetCapacity(), c.capacity) << c.count;
    EXPECT_EQ(s.GetParticleCount(), 0u) << c.count;
  }
  TLuaParticleSystem s;
  // This number is far outside the range of i32, so it has to be limited before it is turned into
  // one.
  Run(s, "SetNumParticles(-1e30)");
  EXPECT_EQ(s.GetCollection().GetCapacity(), 0u);
}

TEST_F(ParticleSystemTest, RecordsSmallerThanTheMembersAreNeverOverrun) {
  TLuaParticleSystem s;
  // pLate takes floats 10 to 13 after the record count was set. The rules then write it, copy its
  // four floats to the two-float position and index it, each of which would leave a 10-float
  // record or its member if sizes went unchecked.
  s.Load(
      "SetNumParticles(2)\n"
      "pLate = Allocate(4)\n"
      "pLate:Init(Color(1, 2, 3, 4))\n"
      "pPosition:Init(pLate)\n"
      "Init(pLate[1])");
  s.CreateParticles(2);
  EXPECT_EQ(s.GetParticleCount(), 2u);
  s.Animate(16);
}

TEST_F(ParticleSystemTest, RecordsHoldEveryMemberWhereverSetNumParticlesStands) {
  // pVelocity moves the particle 10 pixels in 100 ms, once its record holds it.
  const char* const kRules =
      "pPosition:Init(Vec2(0, 0))\n"
      "pVelocity:Init(Vec2(100, 0))\n"
      "pPosition:Anim(pPosition + fTimeScale(pVelocity))\n";
  struct Case {
    const char* label;
    std::string script;
  };
  const Case cases[] = {
      {"after the last Allocate", std::string("pVelocity = Allocate(2)\npAge = Allocate(1)\nSetNumParticles(4)\n") + kRules},
      {"before every Allocate", std::string("SetNumParticles(4)\npVelocity = Allocate(2)\npAge = Allocate(1)\n") + kRules},
      {"between two", std::string("pVelocity = Allocate(2)\nSetNumParticles(4)\npAge = Allocate(1)\n") + kRules},
  };
  for (const Case& c : cases) {
    TLuaParticleSystem s;
    s.Load(c.script.c_str());
    EXPECT_EQ(s.GetCollection().GetCapacity(), 4u) << c.label;
    // Both sides are 10 + 2 + 1 = 13, also when an Allocate comes after SetNumParticles.
    EXPECT_EQ(s.GetCollection().GetRecordFloats(), s.GetFloatsPerParticle()) << c.label;
    s.CreateParticles(2);
    s.Animate(100);
    ASSERT_EQ(s.GetParticleCount(), 2u) << c.label;
    for (const f32* p : s.GetCollection().GetLiveList()) EXPECT_FLOAT_EQ(p[0], 10.0f) << c.label;
  }
}

TEST_F(ParticleSystemTest, BlendModeReachesTheRenderer) {
  TLuaParticleSystem s;
  // The cast is unchecked and holds only as long as a system's own renderer is a
  // T2dParticleRenderer.
  auto* renderer = static_cast<T2dParticleRenderer*>(s.GetRenderer());
  EXPECT_EQ(renderer->GetBlendMode(), 0);
  s.Load("SetBlendMode(kBlendAdditiveAlpha)");
  EXPECT_EQ(renderer->GetBlendMode(), 2);
  // The mode is the first of the four values with its fraction cut off, so 4.9 gives 4.
  s.Load("SetRendererOption4('blendmode', 4.9, 1, 1, 1)");
  EXPECT_EQ(renderer->GetBlendMode(), 4);
  s.Load("SetRendererOption1('blendmode')");
  EXPECT_EQ(renderer->GetBlendMode(), 0) << "a missing value reads as 0";
}

TEST_F(ParticleSystemTest, AlphaIsClamped) {
  TLuaParticleSystem s;
  const f32 in[] = {1.5f, -2.0f, 0.25f};
  const f32 out[] = {1.0f, 0.0f, 0.25f};
  for (int i = 0; i < 3; ++i) {
    s.SetAlpha(in[i]);
    EXPECT_EQ(s.GetAlpha(), out[i]) << in[i];
  }
}

TEST_F(ParticleSystemTest, OnlyASingleLineEndingInLuaNamesAFile) {
  static const char kEffect[] = "loaded = 1\n";
  // The size leaves out the terminating zero, which is not part of the script.
  RegisterMemoryFile("effects/fire.lua", kEffect, sizeof(kEffect) - 1);
  struct SpecCase {
    const char* spec;
    bool ok;
    double loaded;  // the effect file ran
    double text;    // the effect ran as text
    const char* folder;
  };
  // A single line ending in .lua is taken as a file name even if it reads like script, so the
  // fourth case fails and runs nothing. Text after .lua or a line break makes the spec a script.
  // The folder is the path up to the slash, and stays empty when the spec is text or the file is
  // not found.
  const SpecCase cases[] = {
      {"effects/fire.lua", true, 1, 0, "effects/"},
      {"effects/missing.lua", false, 0, 0, ""},
      {"text = 1 -- see fire.lua for more", true, 0, 1, ""},
      {"text = 1 -- fire.lua", false, 0, 0, ""},
      {"text = 1\n-- CreateFx{spec=\"a.lua\"}", true, 0, 1, ""},
      {"text = 1\nx = 'fire.lua'", true, 0, 1, ""},
  };
  for (const SpecCase& c : cases) {
    TLuaParticleSystem s;
    // Gives both names a number, so they can be read even when nothing ran.
    Run(s, "loaded = 0 text = 0");
    EXPECT_EQ(s.Load(c.spec), c.ok) << c.spec;
    EXPECT_EQ(Number(s, "loaded"), c.loaded) << c.spec;
    EXPECT_EQ(Number(s, "text"), c.text) << c.spec;
    EXPECT_EQ(std::string(s.GetScriptFolder().CStr()), c.folder) << c.spec;
  }
  // Clears the name again so that the effect does not stay behind for later tests.
  RegisterMemoryFile("effects/fire.lua", nullptr, 0);
}

TEST_F(ParticleSystemTest, DoneIsSetByTheScriptAndClearedByLoad) {
  TLuaParticleSystem s;
  s.Load("function Update() Done() end");
  // Loading only defines Update; Done is reached when Update is first called.
  EXPECT_FALSE(s.IsDone());
  s.Update(16);
  EXPECT_TRUE(s.IsDone());
  s.Load("x = 1");
  EXPECT_FALSE(s.IsDone());
}

TEST_F(ParticleSystemTest, SharedScriptSystemsKeepTheirOwnUpdateFunctions) {
  // Makes the systems share one script state, where a second global Update would replace the
  // first. Each system therefore keeps its own under a name ending in its id.
  gSettings["lpsonescript"] = "1";
  const char* effect =
      "SetNumParticles(10)\n"
      "function Update(seconds) CreateParticles(%d) end";
  // Each system is loaded right after it is made, as its owner does.
  auto a = std::make_unique<TLuaParticleSystem>();
  a->Load(TStr::Format(effect, 1));
  auto b = std::make_unique<TLuaParticleSystem>();
  b->Load(TStr::Format(effect, 2));
  ASSERT_EQ(a->GetScript(), b->GetScript());
  ASSERT_EQ(TLuaParticleSystem::GetSharedScript(), a->GetScript());
  EXPECT_EQ(b->GetSystemId(), a->GetSystemId() + 1);
  a->Update(16);
  b->Update(16);
  EXPECT_EQ(a->GetParticleCount(), 1u);
  EXPECT_EQ(b->GetParticleCount(), 2u) << "each Update reaches its own system";
  std::string aName = "Update" + std::to_string(a->GetSystemId());
  std::string bName = "Update" + std::to_string(b->GetSystemId());
  // Asked through b, which sees a's function because the state is shared.
  EXPECT_EQ(String(*b, "type(" + aName + ")"), "function");
  a.reset();
  EXPECT_EQ(String(*b, "type(" + aName + ")"), "nil");
  b->Update(16);
  // Two from the first Update and two from this one: removing a took away only a's function.
  EXPECT_EQ(b->GetParticleCount(), 4u);
  b.reset();
  // The shared state goes with the last system that uses it.
  EXPECT_EQ(TLuaParticleSystem::GetSharedScript(), nullptr);
}

TEST_F(ParticleSystemTest, ANaNOrInfiniteCountCreatesNothingAndLaterCountsStillDo) {
  TLuaParticleSystem s;
  s.Load("SetNumParticles(10)\ncount = 0\nfunction Update(seconds) CreateParticles(count) end");
  for (const char* bad : {"0/0", "1/0", "-1/0"}) {
    // A NaN or infinity added to the owed count would stay there and spoil each later sum, so such
    // a count has to be turned away before the addition.
    Run(s, std::string("count = ") + bad);
    s.Update(16);
    EXPECT_EQ(s.GetParticleCount(), 0u) << bad;
  }
  Run(s, "count = 2");
  s.Update(16);
  EXPECT_EQ(s.GetParticleCount(), 2u) << "the owed count was left as it was";
}

TEST_F(ParticleSystemTest, AZeroOrEndlessRateLeavesTheGeneratorWorking) {
  TLuaParticleSystem s;
  Run(s,
      "NewParticleGenerator()\nr = ''\n"
      "for i = 1, 3 do r = r .. ParticlesPerSecond(0, 16) .. ' ' end\n"
      "r = r .. ParticlesPerSecond(1/0, 16) .. ' ' .. ParticlesPerSecond(10, 0/0) .. ' '\n"
      "for i = 1, 7 do r = r .. ParticlesPerSecond(10, 16) end");
  // The seventh call reaches 7 * 0.16 = 1.12 as in a new generator, so none of the five calls
  // before left anything behind.
  EXPECT_EQ(String(s, "r"), "0 0 0 0 0 0000001") << "a rate of 10 counts from an empty accumulator";
}

TEST_F(ParticleSystemTest, TheRandomGeneratorLivesWhileSystemsDo) {
  // The generator is static, so a system left over from another test would make the last check
  // fail.
  ASSERT_EQ(TLuaParticleSystem::GetSystemCount(), 0u);
  {
    TLuaParticleSystem a;
    TMersenneTwister* g = TLuaParticleSystem::GetRandom();
    ASSERT_NE(g, nullptr);
    TLuaParticleSystem b;
    EXPECT_EQ(TLuaParticleSystem::GetRandom(), g);
    double r = Number(a, "RandomRange(3, 3)");
    EXPECT_EQ(r, 3);
    double f = Number(a, "RandomFloat()");
    EXPECT_TRUE(f >= 0 && f < 1) << f;
  }
  EXPECT_EQ(TLuaParticleSystem::GetRandom(), nullptr);
}

// The chunks the particle state runs of its own (its support script, the renderer's layout
// and each node function) are marked by what the engine loaded, not by their names.
TEST_F(ParticleSystemTest, AScriptsChunkNamedLikeAnEngineChunkNamesItsOwnPlace) {
  TLuaParticleSystem s;
  lua_State* L = s.GetState();
  // Names that the engine's own chunks carry. Giving them to a script's chunk must not make its
  // errors look like the engine's.
  std::vector<std::string> names = {"particles.lua", "TLuaParticleSystem ParticleRenderer init string"};
  // The node functions are named by their whole source text, so that text is built here.
  for (const char* node : {"assign", "fLess"})
    names.push_back(std::string("function ") + node + "(...) return CreateValue('" + node + "',arg); end");
  for (const std::string& name : names) {
    const std::string message = MessageOfChunkNamed(L, name);
    EXPECT_TRUE(IsBoomAtItsOwnPlace(message, name)) << name << ": " << message;
  }
  // The engine's own wrapper still names the line that called it.
  const char* caller = "local ok, m = pcall(function() CompileParameters(5) end) return m";
  // The @ marks the chunk name as a file name, which Lua prints without the mark, as in
  // game.lua:1.
  ASSERT_EQ(luaL_loadbuffer(L, caller, std::strlen(caller), "@game.lua"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "game.lua:1: bad argument #1 to `foreachi' (table expected, got number)");
  lua_pop(L, 1);
}

}  // namespace
