/*
 * Calls single particle functions directly, with no script or system around them. CallBench takes
 * the arguments as lists of floats, lends a record and a parameter table, and returns whether the
 * call succeeded and what it pushed. Bases from 0 up are places in the record, negative ones
 * choose a parameter. The tests mostly probe the edges: the record's last float, bases past it,
 * missing arguments and unknown parameters.
 */
#include <gtest/gtest.h>

#include "calltable.h"
#include "core/particles/particlefunctions.h"

namespace {

// A parameter that pushes a fixed value, like the editor's emitter functions.
class TFixedParameter : public TParticleFunction {
 public:
  // The announced size is given separately, so a parameter can promise more floats than it pushes.
  TFixedParameter(Floats value, u8 announced) : mValue(std::move(value)), mAnnounced(announced) {}
  u8 ResultSize(u8, const u8*) const override { return mAnnounced; }
  bool Evaluate(TParticleValueStack*, TParticleCallContext* c) override {
    return c->Push(mValue.data(), static_cast<u8>(mValue.size()));
  }
  Floats mValue;
  u8 mAnnounced;
};

// Opens the parameter list to the tests. The first function added answers to base -1, the second
// to -2. The pointers refer to locals of the test, which have to outlive the calls.
class TTestParameters : public TParticleParameters {
 public:
  void Add(TParticleFunction* f) { mParameters.push_back(f); }
};

// Float i holds 100 + i, so a value that was read tells its place and a stray write stands out.
Floats Record16() {
  Floats r(16);
  for (int i = 0; i < 16; ++i) r[i] = 100.0f + i;
  return r;
}

TEST(MemberFunctions, WritesStayInsideTheRecord) {
  struct WriteCase {
    const char* label;
    TParticleFactory factory;
    std::vector<Floats> args;
    bool ok;
    Floats pushed;
    std::vector<std::pair<int, float>> written;  // record float -> value; others unchanged
  };
  // FAssign takes value, base and size. At base 14 two of three floats fit and the third is
  // dropped; base 16 writes nothing yet succeeds, while 3e9 and negative bases fail. FNewIndex
  // takes base, one-based index and value: base 0 with index 3 writes float 2. Its base wraps at
  // 256, so 257 means 1. A place outside the record, such as 10 + 7 - 1 = 16, is skipped, but the
  // value is still pushed.
  const WriteCase cases[] = {
      {"assign a pair", FAssign::Create, {{7, 8}, {2}, {2}}, true, {}, {{2, 7}, {3, 8}}},
      {"assign clipped at the end", FAssign::Create, {{7, 8, 9}, {14}, {3}}, true, {}, {{14, 7}, {15, 8}}},
      {"assign past the end", FAssign::Create, {{7}, {16}, {1}}, true, {}, {}},
      {"assign far past the end", FAssign::Create, {{7}, {3e9f}, {1}}, false, {}, {}},
      {"assign to a negative base", FAssign::Create, {{7}, {-1}, {1}}, false, {}, {}},
      {"assign without a base", FAssign::Create, {{7}, {}, {1}}, false, {}, {}},
      {"newindex", FNewIndex::Create, {{0}, {3}, {9}}, true, {9}, {{2, 9}}},
      {"newindex wraps the base", FNewIndex::Create, {{257}, {1}, {9}}, true, {9}, {{1, 9}}},
      {"newindex past the end", FNewIndex::Create, {{10}, {7}, {9}}, true, {9}, {}},
      {"newindex before the start", FNewIndex::Create, {{0}, {0}, {9}}, true, {9}, {}},
      {"newindex on a parameter", FNewIndex::Create, {{-1}, {1}, {9}}, false, {}, {}},
      {"newindex of a vector", FNewIndex::Create, {{0}, {1}, {9, 9}}, false, {}, {}},
  };
  for (const WriteCase& c : cases) {
    // The factory returns a bare pointer, which is owned here.
    std::unique_ptr<TParticleFunction> f(c.factory());
    CallBench bench;
    bench.record = Record16();
    CallResult r = bench.Call(*f, c.args);
    std::string where = std::string(c.label) + " " + Show(c.args);
    EXPECT_EQ(r.ok, c.ok) << where;
    EXPECT_EQ(r.value, c.pushed) << where;
    // The whole record is compared, so a write to a wrong float fails as well as a missing one.
    Floats expected = Record16();
    for (auto [at, v] : c.written) expected[at] = v;
    EXPECT_EQ(bench.record, expected) << where;
  }
}

TEST(MemberFunctions, MemberReadsStayInsideTheRecord) {
  struct ReadCase {
    TParticleMember member;
    bool ok;
    Floats value;
  };
  // A member has to fit completely: base 15 with size 2 would need float 16, so the read fails and
  // pushes nothing, unlike an assignment, which is clipped. Size 0 succeeds with no floats. Base
  // -2 fails because only one parameter was added.
  const ReadCase cases[] = {
      {{0, 2}, true, {100, 101}},
      {{14, 2}, true, {114, 115}},
      {{15, 2}, false, {}},
      {{3, 0}, true, {}},
      {{-1, 2}, true, {5, 6}},
      {{-2, 2}, false, {}},
  };
  TFixedParameter locus({5, 6}, 2);
  TTestParameters params;
  params.Add(&locus);
  for (const ReadCase& c : cases) {
    // The member is fixed when the function is built, so the call itself takes no arguments.
    FGetParticleParam read(c.member);
    CallBench bench;
    bench.record = Record16();
    bench.params = &params;
    CallResult r = bench.Call(read, {});
    EXPECT_EQ(r.ok, c.ok) << "base " << c.member.mBase << " size " << c.member.mSize;
    EXPECT_EQ(r.value, c.value) << "base " << c.member.mBase << " size " << c.member.mSize;
  }
}

TEST(MemberFunctions, IndexReadsOneFloatAndReportsOutOfRange) {
  TFixedParameter locus({5, 6}, 2);
  locus.mName = "dLocus";
  TFixedParameter liar({5}, 2);  // announces two floats, pushes one
  liar.mName = "dLiar";
  TTestParameters params;
  params.Add(&locus);
  params.Add(&liar);
  struct IndexCase {
    Floats base;
    Floats index;
    bool ok;
    Floats value;
    const char* report;
    i32 line;
  };
  // The float read is base + index - 1: 4 with 12 gives 15, the last one, and 13 gives 16, which
  // is reported. Base 260 wraps to 4. A parameter is bounded by its announced size, so index 2 of
  // dLiar passes and reads 0 for the float that was not pushed. An unknown parameter or a base of
  // two floats fails without a report.
  const IndexCase cases[] = {
      {{4}, {1}, true, {104}, nullptr, 0},
      {{4}, {12}, true, {115}, nullptr, 0},  // the record's end bounds, not the member
      {{260}, {1}, true, {104}, nullptr, 0},
      {{4}, {13}, false, {}, "Out of range parameter index [13]", 613},
      {{4}, {0}, false, {}, "Out of range parameter index [0]", 613},
      {{-1}, {2}, true, {6}, nullptr, 0},
      {{-1}, {3}, false, {}, "Out of range parameter index [3] when indexing dLocus", 587},
      {{-2}, {2}, true, {0}, nullptr, 0},
      {{-3}, {1}, false, {}, nullptr, 0},
      {{4, 4}, {1}, false, {}, nullptr, 0},
  };
  for (const IndexCase& c : cases) {
    // Has to exist before the call, as it collects the failures and debug texts reported
    // meanwhile.
    TRecordingFailure failures;
    FIndex index;
    CallBench bench;
    bench.record = Record16();
    bench.params = &params;
    CallResult r = bench.Call(index, {c.base, c.index});
    std::string where = Show({c.base, c.index});
    EXPECT_EQ(r.ok, c.ok) << where;
    EXPECT_EQ(r.value, c.value) << where;
    if (c.report) {
      // Stops here if nothing was reported, because the next checks index the first entry.
      ASSERT_EQ(failures.mFails.size(), 1u) << where;
      EXPECT_EQ(failures.mFails[0], c.report) << where;
      EXPECT_EQ(failures.mLines[0], c.line) << where;
      EXPECT_EQ(failures.mFiles[0], "..\\core\\luaparticlesystem") << where;
    } else {
      EXPECT_TRUE(failures.mFails.empty()) << where;
    }
  }
}

TEST(MemberFunctions, DebugReportsEveryArgument) {
  struct DebugCase {
    std::vector<Floats> args;
    const char* text;
  };
  // Each argument is printed in brackets with six decimals and followed by a space, the last one
  // too. With no arguments the heading is still reported.
  const DebugCase cases[] = {
      {{{1, 2}, {3}}, "Particle Values: (1.000000,2.000000) (3.000000) "},
      {{}, "Particle Values: "},
      {{{-0.5f}}, "Particle Values: (-0.500000) "},
  };
  for (const DebugCase& c : cases) {
    TRecordingFailure failures;
    FDebug debug;
    CallBench bench;
    EXPECT_TRUE(bench.Call(debug, c.args).ok) << Show(c.args);
    ASSERT_EQ(failures.mDebug.size(), 1u) << Show(c.args);
    EXPECT_EQ(failures.mDebug[0], c.text) << Show(c.args);
  }
}

TEST(MemberFunctions, ConstantsPushTheirFloats) {
  CallBench bench;
  FPush<float> one(2.5f);
  FPush<TVec4> four(TVec4(1, 2, 3, 4));
  EXPECT_EQ(bench.Call(one, {}).value, Floats({2.5f}));
  EXPECT_EQ(bench.Call(four, {}).value, Floats({1, 2, 3, 4}));
  // A constant knows its size from its type, so it can be asked without any argument sizes.
  EXPECT_EQ(four.ResultSize(0, nullptr), 4);
}

}  // namespace
