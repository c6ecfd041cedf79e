/*
 * Calls the particle functions directly, without an instruction list, and checks the value pushed,
 * the success flag and the alive flag. A table covers single calls, each made on a new function
 * object and a new bench, so rows can't influence one another. Further tests cover the result size
 * worked out from argument sizes alone, the class ids, and the cycle functions, which keep a
 * counter between calls and therefore need one object kept across a sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calltable.h"
#include "core/particles/particlefunctions.h"
#include "core/particles/particlerandom.h"

namespace {

// Comparisons with NaN are false, so lt and le give 0, even for NaN against itself. The other
// functions differ: fExpire kills and pushes 1, fFade ends on its last key, and vindex fails.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// As a float this is not exactly half of pi, so its cosine is tiny but not 0. The table computes
// the expected cosine from the same value, because EXPECT_FLOAT_EQ allows only a few units in the
// last place and would reject a plain 0.
const float kHalfPi = 1.5707963267948966f;

// One row is one call. Functions that draw random numbers (fRange, fPick, f2dRadius) appear here
// only with arguments that give the same answer for every draw, such as equal ends, a single
// choice or radius 0, or with arguments they reject.
struct FunctionCase {
  const char* label;
  TParticleFactory factory;
  // Each inner list is one argument: {{1, 2}, {3}} is a two-float value followed by a scalar, and
  // {} inside the list is an argument with no floats.
  std::vector<Floats> args;
  // The step in milliseconds. fTimeScale multiplies by time / 1000, so 250 becomes 4 at 16 ms and
  // 0 at time 0.
  u32 time;
  // False when the function refuses the number or the sizes of its arguments. The first operand
  // sets the width of add: {1} + {2, 3} gives {3} and ignores the extra float, while {1, 2, 3} +
  // {1} fails. Indexes count from 1 and are truncated, so vindex reads the third float for 3.9 but
  // refuses 0 and 4 on a three-float value.
  bool ok;
  // For fFade the arguments are time, first value, then pairs of duration and value, each duration
  // counted from the key before it. At 250 of 500 the blend is one half, so green goes from 0 to
  // 0.2 on its way to 0.4. At 750, with two durations of 500, the time is 250 into the second
  // span, halfway from 1 to 3, which gives 2.
  Floats expected;  // what the call pushes (empty: nothing)
  // Only fExpire clears this, for 1 and for NaN; a call that fails leaves the particle alive.
  bool alive;
};

// Every library function: arguments in, value out (or the failed check).
const FunctionCase kCases[] = {
    {"fTimeScale in a 16 ms step", FTimeScale::Create, {{0, 250}}, 16, true, {0, 4}, true},
    {"fTimeScale while initialising", FTimeScale::Create, {{0, 250}}, 0, true, {0, 0}, true},
    {"fTimeScale with two arguments", FTimeScale::Create, {{1}, {2}}, 16, false, {}, true},
    {"fTimeScale of five floats", FTimeScale::Create, {{1, 2, 3, 4, 5}}, 16, false, {}, true},
    {"fAge is the step", FAge::Create, {}, 16, true, {16}, true},
    {"fAge with an argument", FAge::Create, {{1}}, 16, false, {}, true},
    {"fExpire of 1 kills", FExpire::Create, {{1}}, 16, true, {1}, false},
    {"fExpire of 0 lives", FExpire::Create, {{0}}, 16, true, {0}, true},
    {"fExpire of NaN kills", FExpire::Create, {{kNaN}}, 16, true, {1}, false},
    {"fExpire of a vector", FExpire::Create, {{1, 1}}, 16, false, {}, true},
    {"fVec of two scalars", FVec::Create, {{1}, {2}}, 0, true, {1, 2}, true},
    {"fVec of four scalars", FVec::Create, {{1}, {2}, {3}, {4}}, 0, true, {1, 2, 3, 4}, true},
    {"fVec of five scalars", FVec::Create, {{1}, {2}, {3}, {4}, {5}}, 0, false, {}, true},
    {"fVec of nothing", FVec::Create, {}, 0, false, {}, true},
    {"fVec of empty values", FVec::Create, {{}, {}}, 0, false, {}, true},
    {"add", FAdd::Create, {{1, 2}, {3, 4}}, 0, true, {4, 6}, true},
    {"add of a longer second operand", FAdd::Create, {{1}, {2, 3}}, 0, true, {3}, true},
    {"add of a shorter second operand", FAdd::Create, {{1, 2, 3}, {1}}, 0, false, {}, true},
    {"add of five floats", FAdd::Create, {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, 0, false, {}, true},
    {"add of one operand", FAdd::Create, {{1, 2}}, 0, false, {}, true},
    {"sub", FSub::Create, {{5, 5}, {1, 2}}, 0, true, {4, 3}, true},
    {"sub of a shorter second operand", FSub::Create, {{5, 5}, {1}}, 0, false, {}, true},
    {"mul by a scalar", FMul::Create, {{1, 2}, {3}}, 0, true, {3, 6}, true},
    {"mul by a vector", FMul::Create, {{1, 2}, {3, 4}}, 0, false, {}, true},
    {"div by a scalar", FDiv::Create, {{1, 2}, {2}}, 0, true, {0.5f, 1}, true},
    {"div of an empty value by nothing", FDiv::Create, {{1, 2}, {}}, 0, false, {}, true},
    {"unm", FUnm::Create, {{1, -2, 3, -4}}, 0, true, {-1, 2, -3, 4}, true},
    {"lt true", FLt::Create, {{1}, {2}}, 0, true, {1}, true},
    {"lt false", FLt::Create, {{2}, {1}}, 0, true, {0}, true},
    {"lt with NaN", FLt::Create, {{kNaN}, {1}}, 0, true, {0}, true},
    {"lt of vectors", FLt::Create, {{1, 1}, {2}}, 0, false, {}, true},
    {"le equal", FLe::Create, {{2}, {2}}, 0, true, {1}, true},
    {"le with NaN", FLe::Create, {{kNaN}, {kNaN}}, 0, true, {0}, true},
    {"fDistance", FDistance::Create, {{0, 0}, {3, 4}}, 0, true, {5}, true},
    {"fDistance to a shorter point", FDistance::Create, {{0, 0}, {3}}, 0, false, {}, true},
    {"fRange of equal ends", FRange::Create, {{2, 3}, {2, 3}}, 0, true, {2, 3}, true},
    {"fRange of different sizes", FRange::Create, {{1}, {1, 2}}, 0, false, {}, true},
    {"fPick of one value", FPick::Create, {{7, 8}}, 0, true, {7, 8}, true},
    {"fPick of nothing", FPick::Create, {}, 0, false, {}, true},
    {"fFade at 0", FFade::Create, {{0}, {1, 0, 0, 1}, {500}, {1, 0.4f, 0, 0}}, 0, true, {1, 0, 0, 1}, true},
    {"fFade at 250", FFade::Create, {{250}, {1, 0, 0, 1}, {500}, {1, 0.4f, 0, 0}}, 0, true, {1, 0.2f, 0, 0.5f}, true},
    {"fFade at the key", FFade::Create, {{500}, {1, 0, 0, 1}, {500}, {1, 0.4f, 0, 0}}, 0, true, {1, 0.4f, 0, 0}, true},
    {"fFade past the last key", FFade::Create, {{900}, {1, 0, 0, 1}, {500}, {1, 0.4f, 0, 0}}, 0, true, {1, 0.4f, 0, 0}, true},
    {"fFade before 0", FFade::Create, {{-5}, {1, 0, 0, 1}, {500}, {1, 0.4f, 0, 0}}, 0, true, {1, 0, 0, 1}, true},
    {"fFade between later keys", FFade::Create, {{750}, {0}, {500}, {1}, {500}, {3}}, 0, true, {2}, true},
    {"fFade of one key", FFade::Create, {{40}, {5, 6}}, 0, true, {5, 6}, true},
    {"fFade ending in a duration, passed", FFade::Create, {{600}, {1}, {500}}, 0, true, {1}, true},
    {"fFade ending in a duration, inside", FFade::Create, {{100}, {1}, {500}}, 0, true, {1}, true},
    {"fFade without a key", FFade::Create, {{1}}, 0, false, {}, true},
    {"fFade with NaN time", FFade::Create, {{kNaN}, {1}, {500}, {2}}, 0, true, {2}, true},
    {"fAlpha", FAlpha::Create, {{1, 1, 1, 1}, {0.5f}}, 0, true, {1, 1, 1, 0.5f}, true},
    {"fAlpha of a three-float colour", FAlpha::Create, {{0.1f, 0.2f, 0.3f}, {0.5f}}, 0, true, {0.1f, 0.2f, 0.3f, 0.5f}, true},
    {"fAlpha of two floats", FAlpha::Create, {{1, 1}, {0.5f}}, 0, false, {}, true},
    {"fAlpha without the alpha", FAlpha::Create, {{1, 1, 1}}, 0, false, {}, true},
    {"f2dRotation of 0", F2dRotation::Create, {{0}}, 0, true, {1, 0}, true},
    {"f2dRotation of a quarter turn", F2dRotation::Create, {{kHalfPi}}, 0, true, {static_cast<float>(std::cos(static_cast<double>(kHalfPi))), 1}, true},
    {"f2dRotation of a vector", F2dRotation::Create, {{1, 2}}, 0, false, {}, true},
    {"f2dRotation of nothing", F2dRotation::Create, {}, 0, false, {}, true},
    {"f2dRadius of 0", F2dRadius::Create, {{0}}, 0, true, {0, 0}, true},
    {"f2dRadius with a point", F2dRadius::Create, {{0}, {5, 5}}, 0, true, {0, 0}, true},
    {"f2dRadius with a scalar point", F2dRadius::Create, {{1}, {5}}, 0, false, {}, true},
    {"f2dRadius of a vector", F2dRadius::Create, {{1, 1}}, 0, false, {}, true},
    {"vindex", FVIndex::Create, {{4, 5, 6}, {2}}, 0, true, {5}, true},
    {"vindex truncates", FVIndex::Create, {{4, 5, 6}, {3.9f}}, 0, true, {6}, true},
    {"vindex past the end", FVIndex::Create, {{4, 5, 6}, {4}}, 0, false, {}, true},
    {"vindex of 0", FVIndex::Create, {{4, 5, 6}, {0}}, 0, false, {}, true},
    {"vindex of NaN", FVIndex::Create, {{4, 5, 6}, {kNaN}}, 0, false, {}, true},
    {"vindex without an index", FVIndex::Create, {{4, 5, 6}, {}}, 0, false, {}, true},
    {"fOpenCycle first value", FOpenCycle::Create, {{0}, {1}, {4}}, 0, true, {0}, true},
    {"fOpenCycle of different sizes", FOpenCycle::Create, {{0}, {1, 1}, {4}}, 0, false, {}, true},
    {"fClosedCycle without a count", FClosedCycle::Create, {{0}, {1}, {}}, 0, false, {}, true},
    {"fDebug pushes nothing", FDebug::Create, {{1, 2}, {3}}, 0, true, {}, true},
};

TEST(ParticleFunctions, EveryFunctionMapsItsArgumentsToItsValue) {
  TRecordingFailure quiet;
  for (const FunctionCase& c : kCases) {
    // The factory hands over a new object that the caller must delete.
    std::unique_ptr<TParticleFunction> f(c.factory());
    CallBench bench;
    CallResult r = bench.Call(*f, c.args, c.time);
    std::string where = std::string(c.label) + " " + Show(c.args);
    EXPECT_EQ(r.ok, c.ok) << where;
    EXPECT_EQ(r.alive, c.alive) << where;
    if (!c.ok) {
      EXPECT_EQ(r.firstAfter, 0) << where << ": a failed call pushes nothing";
      // A refused call has no value to compare.
      continue;
    }
    // The sizes must agree before the loop indexes r.value. An expected empty value, as for
    // fDebug, passes here with nothing left to compare.
    ASSERT_EQ(r.value.size(), c.expected.size()) << where;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_FLOAT_EQ(r.value[i], c.expected[i]) << where << " component " << i;
  }
}

// ResultSize sees the argument sizes but not the values. Arithmetic takes the size of its first
// argument, fFade that of its second, the first key's value (4 for sizes 1, 4, 1, 4), and
// comparisons and fDistance give 1. FAssign and FDebug give 0, as does an addition without
// arguments.
TEST(ParticleFunctions, ResultSizesFollowTheArguments) {
  struct SizeCase {
    TParticleFactory factory;
    std::vector<u8> sizes;
    u8 expected;
  };
  const SizeCase cases[] = {
      {FTimeScale::Create, {3}, 3}, {FAge::Create, {}, 1},        {FExpire::Create, {1}, 1},
      {FVec::Create, {1, 1}, 1},    {FAdd::Create, {4, 4}, 4},    {FMul::Create, {2, 1}, 2},
      {FUnm::Create, {2}, 2},       {FLt::Create, {1, 1}, 1},     {FDistance::Create, {2, 2}, 1},
      {FRange::Create, {4, 4}, 4},  {FPick::Create, {2, 3}, 2},   {FFade::Create, {1, 4, 1, 4}, 4},
      {FOpenCycle::Create, {1, 1, 1}, 1}, {FAlpha::Create, {4, 1}, 4}, {F2dRadius::Create, {1}, 2},
      {F2dRotation::Create, {1}, 2}, {FVIndex::Create, {3, 1}, 1}, {FIndex::Create, {1, 1}, 1},
      {FNewIndex::Create, {1, 1, 1}, 1}, {FAssign::Create, {2, 1, 1}, 0}, {FDebug::Create, {1}, 0},
      {FAdd::Create, {}, 0},
  };
  for (const SizeCase& c : cases) {
    std::unique_ptr<TParticleFunction> f(c.factory());
    // Without arguments the function gets a null pointer, so FAge and FAdd have to answer from the
    // count before touching the sizes.
    const u8* sizes = c.sizes.empty() ? nullptr : c.sizes.data();
    EXPECT_EQ(f->ResultSize(static_cast<u8>(c.sizes.size()), sizes), c.expected) << f->GetClassName();
  }
}

TEST(ParticleFunctions, ClassIdsAreTheFactoriesAndNamesAreTheClasses) {
  std::unique_ptr<TParticleFunction> fade(FFade::Create());
  EXPECT_STREQ(fade->GetClassName(), "FFade");
  EXPECT_TRUE(fade->IsA(FFade::GetClassId()));
  EXPECT_TRUE(fade->IsA(TParticleFunction::GetClassId()));
  EXPECT_FALSE(fade->IsA(FAdd::GetClassId()));
  // A class id is the address of the class's Create function, so comparing ids is comparing
  // pointers, and calling an id makes an object. The base class has an id of its own whose
  // function returns null.
  EXPECT_EQ(FFade::GetClassId(), &FFade::Create);
  EXPECT_NE(TParticleFunction::GetClassId(), FFade::GetClassId());
  EXPECT_EQ(TParticleFunction::GetClassId()(), nullptr);

  // Constants and parameter reads have no class name or id of their own and report those of the
  // base class.
  FPush<TVec2> constant(TVec2(1, 2));
  EXPECT_STREQ(constant.GetClassName(), "TParticleFunction");
  EXPECT_TRUE(constant.IsA(TParticleFunction::GetClassId()));
  FGetParticleParam read(TParticleMember(0, 2));
  EXPECT_STREQ(read.GetClassName(), "TParticleFunction");
}

TEST(ParticleFunctions, CyclesSpreadValuesOverSuccessiveEvaluations) {
  struct CycleCase {
    const char* label;
    TParticleFactory factory;
    float count;
    std::vector<float> expected;
  };
  // An open cycle steps by 1 / count and never reaches its end: 0, 0.25, 0.5, 0.75, then 0 again.
  // A closed one steps by 1 / (count - 1), so four values run 0, 1/3, 2/3, 1. A closed count of 1
  // would divide by zero, and it stays at the start instead.
  const CycleCase cases[] = {
      {"open of 4", FOpenCycle::Create, 4, {0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f}},
      {"closed of 4", FClosedCycle::Create, 4, {0, 1.0f / 3, 2.0f / 3, 1, 0, 1.0f / 3}},
      {"closed of 1 stays at its start", FClosedCycle::Create, 1, {0, 0, 0}},
      {"open of 0 stays at its start", FOpenCycle::Create, 0, {0, 0}},
  };
  for (const CycleCase& c : cases) {
    // The object is made once per case, outside the inner loop, because the position in the cycle
    // lives in it.
    std::unique_ptr<TParticleFunction> f(c.factory());
    CallBench bench;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      CallResult r = bench.Call(*f, {{0}, {1}, {c.count}});
      ASSERT_TRUE(r.ok) << c.label << " evaluation " << i;
      ASSERT_EQ(r.value.size(), 1u) << c.label;
      EXPECT_FLOAT_EQ(r.value[0], c.expected[i]) << c.label << " evaluation " << i;
    }
  }
  // Each object counts on its own.
  std::unique_ptr<TParticleFunction> a(FOpenCycle::Create()), b(FOpenCycle::Create());
  CallBench bench;
  bench.Call(*a, {{0}, {1}, {4}});
  EXPECT_FLOAT_EQ(bench.Call(*a, {{0}, {1}, {4}}).value[0], 0.25f);
  // b still starts at 0 after two calls on a, although both used the same bench.
  EXPECT_FLOAT_EQ(bench.Call(*b, {{0}, {1}, {4}}).value[0], 0.0f);

  // The concrete type gives access to mCounter.
  FOpenCycle nanCount;
  for (int i = 0; i < 5; ++i) bench.Call(nanCount, {{0}, {1}, {kNaN}});
  EXPECT_EQ(nanCount.mCounter, 5u) << "a NaN count never resets the counter";
}

}  // namespace
