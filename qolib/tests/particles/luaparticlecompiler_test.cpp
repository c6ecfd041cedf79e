/*
 * Runs small effect scripts through a particle system and checks what they compile to: postfix
 * instruction lists, member offsets, result sizes and alerts. Script expressions build node
 * tables, CompileParam turns those into pending instructions, and Init or Anim moves a finished
 * rule into its own list. Listing prints one instruction per line, reads as base:size and calls as
 * name/argument count. Cases start from a fresh system, because allocations and lists stay in a
 * system from one Run to the next.
 */
#include "systemfixture.h"

namespace {

// A parameter of two floats, like the editor's emitter position.
class TLocus : public TParticleFunction {
 public:
  // Has to agree with the two floats that Evaluate pushes, since the script side takes the size of
  // dLocus from here.
  u8 ResultSize(u8, const u8*) const override { return 2; }
  bool Evaluate(TParticleValueStack*, TParticleCallContext* c) override { return c->Push(3.0f, 4.0f); }
};

TEST_F(ParticleSystemTest, LayoutScriptAllocatesTheRendererMembersFirst) {
  TLuaParticleSystem s;
  DefinePickers(s);
  // These add up to 10 floats, so the first member a script allocates starts at float 10, the base
  // seen in the listings below.
  EXPECT_EQ(s.GetMemberSizes(), (std::vector<u8>{2, 2, 1, 4, 1}));
  EXPECT_EQ(s.GetFloatsPerParticle(), 10);
  // Members of 2, 2 and 1 floats stand before the colour, which puts its base at 5.
  EXPECT_EQ(Number(s, "first(GetParticleMemberParts(pColor))"), 5);
  EXPECT_EQ(Number(s, "kBlendMultiplicative"), 4);
  EXPECT_EQ(String(s, "kBlendMode"), "blendmode");
}

TEST_F(ParticleSystemTest, RulesCompileToPostfixListings) {
  struct ListingCase {
    const char* script;
    bool anim;
    const char* listing;
  };
  // Arguments come before their function, and an assignment ends in base, size and FAssign/3. In
  // the first case pVelocity is the first Allocate and sits at 10: position and velocity are read,
  // the velocity is scaled by time, the two are added, and the sum goes to base 0, size 2.
  // fGreater(pAge, 1000) becomes 1000 < pAge, which is why its constant is pushed first.
  const ListingCase cases[] = {
      {"pVelocity = Allocate(2)\npPosition:Anim(pPosition + fTimeScale(pVelocity))", true,
       "read 0:2\nread 10:2\nFTimeScale/1\nFAdd/2\npush 0\npush 2\nFAssign/3\n"},
      {"pAge = Allocate(1)\npAge:Anim(pAge + fAge())", true,
       "read 10:1\nFAge/0\nFAdd/2\npush 10\npush 1\nFAssign/3\n"},
      {"pAge = Allocate(1)\nAnim(fExpire(fGreater(pAge, 1000)))", true,
       "push 1000\nread 10:1\nFLt/2\nFExpire/1\n"},
      {"pColor:Init(fFade(0, Color(1,0,0,1), 500, Color(1,0.4,0,0)))", false,
       "push 0\npush 1,0,0,1\npush 500\npush 1,0.4,0,0\nFFade/4\npush 5\npush 4\nFAssign/3\n"},
      {"pAge = Allocate(1)\nInit({pAge, 1})", false, "read 10:1\npush 1\nFVec/2\n"},
      {"Init(pColor[4])", false, "push 5\npush 4\nFIndex/2\n"},
      {"Init(fVec(1, 2)[2])", false, "push 1\npush 2\nFVec/2\npush 2\nFVIndex/2\n"},
      {"Anim(-pPosition * 2 / 4 - Vec2(1, 1))", true,
       "read 0:2\nFUnm/1\npush 2\nFMul/2\npush 4\nFDiv/2\npush 1,1\nFSub/2\n"},
      {"SetUpGravity(250)", true,
       "read 10:2\npush 0,250\nFTimeScale/1\nFAdd/2\npush 10\npush 2\nFAssign/3\n"},
  };
  for (const ListingCase& c : cases) {
    TLuaParticleSystem s;
    CatchAlerts(s);
    ASSERT_TRUE(s.Load(c.script)) << c.script;
    // Checked ahead of the listing so that a refused rule shows its alert text and not just an
    // empty list.
    EXPECT_EQ(AlertCount(s), 0) << c.script << ": " << LastAlert(s);
    EXPECT_EQ(Listing(c.anim ? s.GetAnimList() : s.GetInitList()), c.listing) << c.script;
    EXPECT_TRUE((c.anim ? s.GetInitList() : s.GetAnimList()).empty()) << c.script;
    // Instructions left here would end up at the head of the next rule.
    EXPECT_TRUE(s.GetPendingList().empty()) << c.script;
  }
}

TEST_F(ParticleSystemTest, CompileParamAnswersResultSizes) {
  struct SizeCase {
    const char* value;
    const char* answer;  // "nil" when no value is returned
    const char* listing;
  };
  // A short table of numbers is one constant, and a string that reads as a number counts as that
  // number. An empty table or five numbers return nothing, while nil, true and plain text answer
  // 0; neither kind leaves an instruction. fFade answers the size of the values it fades, 4, and
  // not the size of the time in front, 1.
  const SizeCase cases[] = {
      {"Vec2(1, 2)", "2", "push 1,2\n"},
      {"{5}", "1", "push 5\n"},
      {"{\"7\"}", "1", "push 7\n"},
      {"{}", "nil", ""},
      {"{1, 2, 3, 4, 5}", "nil", ""},
      {"3", "1", "push 3\n"},
      {"\"2.5\"", "1", "push 2.5\n"},
      {"nil", "0", ""},
      {"true", "0", ""},
      {"\"text\"", "0", ""},
      {"pColor", "4", "read 5:4\n"},
      {"fFade(0, Color(1,1,1,1), 1, Color(0,0,0,0))", "4",
       "push 0\npush 1,1,1,1\npush 1\npush 0,0,0,0\nFFade/4\n"},
      {"fFade(pScale * 2, pColor, 1, pColor)", "4",
       "read 4:1\npush 2\nFMul/2\nread 5:4\npush 1\nread 5:4\nFFade/4\n"},
  };
  for (const SizeCase& c : cases) {
    TLuaParticleSystem s;
    // The extra parentheses cut the call to exactly one value, so returning nothing becomes nil;
    // tostring without an argument would raise an error.
    EXPECT_EQ(String(s, std::string("tostring((CompileParam(") + c.value + ")))"), c.answer) << c.value;
    EXPECT_EQ(Listing(s.GetPendingList()), c.listing) << c.value;
  }
}

TEST_F(ParticleSystemTest, NodesWithManyArgumentsUseTheSizePool) {
  TLuaParticleSystem s;
  Run(s, "CompileParam(fPick(1, 2, 3, 4, 5))");
  // One pool entry is taken for each argument of the call.
  EXPECT_EQ(s.GetSizePoolIndex(), 5);
  // Five constants and the call itself.
  ASSERT_EQ(s.GetPendingList().size(), 6u);
  const TParticleInstruction& pick = s.GetPendingList().back();
  EXPECT_NE(pick.mArgSizes, pick.mInlineSizes);
  EXPECT_EQ(pick.mArgSizes[4], 1);
  Run(s, "CompileParam(fPick(1, 2, 3))");
  EXPECT_EQ(s.GetSizePoolIndex(), 5) << "three sizes stay inline";
  // The pool and the pending list are emptied together, because pending instructions can point at
  // sizes in the pool.
  s.Init();
  EXPECT_EQ(s.GetSizePoolIndex(), 0);
  EXPECT_TRUE(s.GetPendingList().empty());
}

TEST_F(ParticleSystemTest, ParametersBecomeNegativeHandles) {
  TLuaParticleSystem s;
  DefinePickers(s);
  TLocus locus, up;
  // Handles count down from -1 in order of registration, which keeps them apart from member bases,
  // which start at 0.
  EXPECT_EQ(s.AddParameter("dLocus", &locus), -1);
  EXPECT_EQ(s.AddParameter("dUp", &up), -2);
  EXPECT_EQ(locus.mName, TStr("dLocus"));
  EXPECT_EQ(Number(s, "first(GetParticleMemberParts(dLocus))"), -1);
  EXPECT_EQ(Number(s, "second(GetParticleMemberParts(dLocus))"), 2);
  EXPECT_EQ(Number(s, "first(GetParticleMemberParts(dUp))"), -2);
  EXPECT_EQ(Number(s, "CompileParam(dLocus)"), 2);
  // The handle is passed as unsigned, so -1 arrives as 4294967295 and still has to find the first
  // parameter.
  EXPECT_EQ(s.GetParameter(static_cast<u32>(-1)), &locus);
  EXPECT_EQ(s.GetParameter(static_cast<u32>(-3)), nullptr);
  // Read through a rule: the particle starts at the parameter's value.
  s.Load("pPosition:Init(dLocus + Vec2(dLocus[1], dLocus[1]))\nSetNumParticles(1)");
  s.CreateParticles(1);
  const f32* p = s.GetCollection().GetLiveList().front();
  // dLocus gives (3, 4) and dLocus[1] is 3, so the sums are 3 + 3 and 4 + 3.
  EXPECT_EQ(p[0], 6.0f);
  EXPECT_EQ(p[1], 7.0f);
}

TEST_F(ParticleSystemTest, FactoriesWinOverInstancesAndInstancesAreShared) {
  TLuaParticleSystem s;
  auto shared = std::make_shared<TLocus>();
  s.RegisterFunction("dShared", shared);
  // fAge already has a factory, and registering an instance under the same name must not replace
  // it.
  s.RegisterFunction("fAge", shared);
  EXPECT_EQ(s.CreateFunction("dShared"), shared);
  EXPECT_EQ(s.CreateFunction("dShared"), shared);
  TParticleFunctionRef a = s.CreateFunction("fAge"), b = s.CreateFunction("fAge");
  EXPECT_NE(a, shared);
  // The factory makes a new object per call, so two uses of a function do not share state.
  EXPECT_NE(a, b);
  EXPECT_STREQ(a->GetClassName(), "FAge");
  Run(s, "Init(dShared())");
  ASSERT_EQ(s.GetInitList().size(), 1u);
  EXPECT_EQ(s.GetInitList()[0].mFunction, shared);
}

TEST_F(ParticleSystemTest, UnknownFunctionsAlertWithTheNameAsAValueAndDropTheRule) {
  TLuaParticleSystem s;
  CatchAlerts(s);
  // Pasted between quotes into a line of script, this name would end the string and set hits to 1.
  // It has to reach the alert whole instead.
  Run(s, "hits = 0\nAnim(CreateValue(\"x');hits=1;--\", {1}))\nAnim(fAge())");
  EXPECT_EQ(AlertCount(s), 1);
  EXPECT_EQ(LastAlert(s), "Type not found: x');hits=1;--");
  EXPECT_EQ(Number(s, "hits"), 0) << "the name never runs as script text";
  EXPECT_EQ(Listing(s.GetAnimList()), "FAge/0\n") << "only the good rule is kept";
}

TEST_F(ParticleSystemTest, AllocateRefusesRecordsOver255Floats) {
  struct AllocateCase {
    const char* script;
    int alerts;
    int floats;
  };
  // The first 10 floats are taken, so 245 more make exactly 255 and 246 are one too many. A
  // refused call leaves the record as it was. Members of size 0 cost no floats but are counted
  // too: 5 exist, 250 more fit, and the other 50 calls alert.
  const AllocateCase cases[] = {
      {"m = Allocate(245)", 0, 255},
      {"m = Allocate(246)", 1, 10},
      {"m = Allocate(-1)", 1, 10},
      {"m = Allocate(300)", 1, 10},
      {"for i = 1, 300 do Allocate(0) end", 300 - 250, 10},
  };
  for (const AllocateCase& c : cases) {
    TLuaParticleSystem s;
    CatchAlerts(s);
    Run(s, c.script);
    EXPECT_EQ(AlertCount(s), c.alerts) << c.script;
    EXPECT_EQ(s.GetFloatsPerParticle(), c.floats) << c.script;
    EXPECT_LE(s.GetMemberSizes().size(), 255u) << c.script;
  }
  TLuaParticleSystem s;
  CatchAlerts(s);
  Run(s, "m = Allocate(246)");
  EXPECT_EQ(String(s, "type(m)"), "nil");
}

// Results that a rule leaves behind stay on the stack for the rest of the list, so the limit
// applies to the sum over all kept rules. At 200 floats each, five rules take 1,000 and a sixth
// would need 1,200.
TEST_F(ParticleSystemTest, RulesDeeperThanTheStackAreRefused) {
  struct DepthCase {
    const char* script;
    size_t kept;  // rules kept in the animation list
  };
  const DepthCase cases[] = {
      // Each leaves one slot behind: 255 fit.
      {"for i = 1, 300 do Anim(fAge()) end", 255},
      // Each leaves 200 floats: five fit in the 1,020.
      {"m = Allocate(200)\nfor i = 1, 8 do Anim(m) end", 5},
  };
  for (const DepthCase& c : cases) {
    TLuaParticleSystem s;
    CatchAlerts(s);
    Run(s, c.script);
    EXPECT_EQ(s.GetAnimList().size(), c.kept) << c.script;
    EXPECT_GT(AlertCount(s), 0) << c.script;
    // Whatever was kept runs without touching anything outside the stack or record.
    Run(s, "SetNumParticles(2)");
    s.CreateParticles(2);
    s.Animate(16);
    EXPECT_EQ(s.GetParticleCount(), 2u) << c.script;
  }
}

TEST_F(ParticleSystemTest, ARuleCutShortByAnErrorIsNotAppendedToTheNext) {
  TLuaParticleSystem s;
  CatchAlerts(s);
  // Nesting deeper than the script's native-call limit fails inside the compile.
  s.Load("e = Value(1)\nfor i = 1, 400 do e = e + Value(1) end\npScale:Anim(e)");
  EXPECT_TRUE(s.GetAnimList().empty());
  s.Load("pScale:Anim(Value(2))");
  // Leftovers of the failed rule would show up in front of these four lines.
  EXPECT_EQ(Listing(s.GetAnimList()), "push 2\npush 4\npush 1\nFAssign/3\n");
}

TEST_F(ParticleSystemTest, BuiltInScriptBuildsNodes) {
  TLuaParticleSystem s;
  EXPECT_EQ(String(s, "(Vec2(1, 2) + pPosition).cmd"), "add");
  EXPECT_EQ(Number(s, "(Vec2(1, 2) + pPosition).params.n"), 2);
  // An index on a member keeps its base, 5, and the one-based index as numbers. An index on a
  // computed value such as fAge() has no base and becomes vindex.
  EXPECT_EQ(String(s, "pColor[4].cmd"), "index");
  EXPECT_EQ(Number(s, "pColor[4].params[1]"), 5);
  EXPECT_EQ(Number(s, "pColor[4].params[2]"), 4);
  EXPECT_EQ(String(s, "fAge()[2].cmd"), "vindex");
  // A constant vector is indexed by the script at once, giving a number and no node.
  EXPECT_EQ(Number(s, "Vec2(1, 2)[2]"), 2);
  EXPECT_EQ(String(s, "fGreater(1, 2).cmd"), "fLess");
  EXPECT_EQ(Number(s, "fGreater(1, 2).params[1]"), 2);
  Run(s, "r, g, b, a = GUI_ColorPick(1, 0, 0, 1)");
  EXPECT_EQ(Number(s, "a"), 1);
  EXPECT_EQ(Number(s, "GUI_Slider(7)"), 7);
  Run(s, "RequireVelocity() first = pVelocity RequireVelocity()");
  EXPECT_EQ(String(s, "tostring(first == pVelocity)"), "true");
  // The 10 built-in floats and one pair; a second pair would make 14.
  EXPECT_EQ(s.GetFloatsPerParticle(), 12) << "pVelocity allocated once";
  // The compile driver's global stays visible to effects.
  Run(s, "Init(pScale * 2)");
  EXPECT_EQ(String(s, "type(sizes)"), "table");
}

TEST_F(ParticleSystemTest, TimeoutsAndGeneratorsCountTime) {
  TLuaParticleSystem s;
  Run(s, "timeout = NewTimeout(1)\nr = ''\nfor i = 1, 4 do r = r .. tostring(timeout(0.4)) .. ' ' end");
  // The calls add up to 0.4, 0.8, 1.2 and 1.6. The limit of 1 is passed in the third call and
  // reported by the one after it.
  EXPECT_EQ(String(s, "r"), "false false false true ");
  Run(s, "g = NewParticleGenerator()\nr = ''\nfor i = 1, 14 do r = r .. ParticlesPerSecond(10, 16) end");
  // Each call owes 10 * 0.016 = 0.16 particles. The seventh reaches 1.12 and pays one out; the
  // remaining 0.12 and six more calls make 1.08 at the thirteenth.
  EXPECT_EQ(String(s, "r"), "00000010000010");
  EXPECT_EQ(String(s, "tostring(g == ParticlesPerSecond)"), "true");
}

}  // namespace
