/*
 * Runs small instruction lists over one particle record and checks what they leave in the record
 * and in the evaluator's temporary value stack. Reads and constants push values, and a call
 * replaces its arguments with its result, if it has one. A call that fails ends the list, while
 * the result of Run tells only whether the particle is still alive. The last test runs the same
 * lists as prepared programs and demands identical records, so any change to how a list stops must
 * be made in both paths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "calltable.h"
#include "core/particles/particleevaluator.h"
#include "core/particles/particlefunctions.h"
#include "instructions.h"

namespace {

// The sizes put position at float 0, velocity at 2 and age at 4, five floats in all. The literal
// offsets in Read and in the stores below depend on this order.
struct Layout {
  u8 sizes[3] = {2, 2, 1};  // position, velocity, age
  std::vector<f32> record = std::vector<f32>(5, 0.0f);
};

// The call takes slots 0 and 1, holding 2 and 3, and leaves 5 in slot 0, so the stack ends one
// value high.
TEST(ParticleEvaluator, ConstantsAndOneCallLeaveOneValueAtSlotZero) {
  Layout l;
  TParticleEvaluator run(nullptr, l.sizes, 3, 5, 16);
  TParticleInstructionList list = {Constant(2), Constant(3), Call(FAdd::Create, 2)};
  EXPECT_TRUE(run.Run(list, l.record.data()));
  EXPECT_EQ(run.GetTemporaries().mSizes[0], 1);
  EXPECT_EQ(run.GetTemporaries().mData[0], 5.0f);
  EXPECT_EQ(run.GetTemporaries().mTop, 1u);
}

// Velocity 250 over a 16 ms step adds 250 * 16 / 1000 = 4, taking y from 20 to 24. Age grows by 16
// a run: 16 and 32 are below 40, and 48 makes the comparison true, so the third run reports a dead
// particle. The empty list then returns true on the same evaluator, since the alive flag is set
// again for each run.
TEST(ParticleEvaluator, RulesMoveAndExpireAParticle) {
  Layout l;
  l.record = {10, 20, 0, 250, 0};
  // pPosition:Anim(pPosition + fTimeScale(pVelocity)); pAge:Anim(pAge + fAge());
  // Anim(fExpire(fLess(40, pAge)))
  TParticleInstructionList list = {
      Read(0, 2), Read(2, 2), Call(FTimeScale::Create, 1), Call(FAdd::Create, 2), Constant(0),
      Constant(2), Call(FAssign::Create, 3),
      Read(4, 1), Call(FAge::Create, 0), Call(FAdd::Create, 2), Constant(4), Constant(1),
      Call(FAssign::Create, 3),
      Constant(40), Read(4, 1), Call(FLt::Create, 2), Call(FExpire::Create, 1)};
  TParticleEvaluator run(nullptr, l.sizes, 3, 5, 16);
  EXPECT_TRUE(run.Run(list, l.record.data()));
  EXPECT_EQ(l.record, std::vector<f32>({10, 24, 0, 250, 16}));
  EXPECT_TRUE(run.Run(list, l.record.data()));
  EXPECT_FALSE(run.Run(list, l.record.data())) << "age 48 passes 40";
  EXPECT_EQ(l.record[4], 48.0f);
  EXPECT_TRUE(run.Run(TParticleInstructionList{}, l.record.data())) << "each particle starts alive";
}

TEST(ParticleEvaluator, AFunctionThatPushesNothingRemovesItsArguments) {
  Layout l;
  // The three debug arguments leave slot 1 free again, so 4 lands right behind 9 and the sum is 9
  // + 4. Had they stayed, the addition would have taken other operands.
  TParticleInstructionList list = {Constant(9), Constant(1), Constant(2), Constant(3),
                                   Call(FDebug::Create, 3), Constant(4), Call(FAdd::Create, 2)};
  TRecordingFailure quiet;
  TParticleEvaluator run(nullptr, l.sizes, 3, 5, 0);
  run.Run(list, l.record.data());
  EXPECT_EQ(run.GetTemporaries().mData[0], 13.0f) << "the debug call's slots were reused";
}

TEST(ParticleEvaluator, AFailedCallEndsOnlyThatParticlesList) {
  Layout l;
  l.record = {1, 1, 1, 1, 1};
  // A vector lt fails; the assignment after it must not run.
  TParticleInstructionList list = {Read(0, 2), Constant(1), Call(FLt::Create, 2), Constant(4),
                                   Constant(1), Call(FAssign::Create, 3)};
  TParticleEvaluator run(nullptr, l.sizes, 3, 5, 16);
  // A failed call is no death: Run still returns true, and the age keeps its 1 because the store
  // after the failure was not reached.
  EXPECT_TRUE(run.Run(list, l.record.data()));
  EXPECT_EQ(l.record[4], 1.0f);
}

TEST(ParticleEvaluator, MissingArgumentsStopTheListInsteadOfReadingStaleSlots) {
  Layout l;
  // The addition wants two values and finds one, so the list ends before 7 can be stored as the
  // age.
  TParticleInstructionList list = {Constant(1), Call(FAdd::Create, 2), Constant(7), Constant(4),
                                   Constant(1), Call(FAssign::Create, 3)};
  TParticleEvaluator run(nullptr, l.sizes, 3, 5, 16);
  run.Run(list, l.record.data());
  EXPECT_EQ(l.record[4], 0.0f);
  TParticleInstructionList empty = {TParticleInstruction(), Constant(7), Constant(4), Constant(1),
                                    Call(FAssign::Create, 3)};
  run.Run(empty, l.record.data());
  EXPECT_EQ(l.record[4], 0.0f) << "an instruction without a function stops the list";
}

TEST(ParticleEvaluator, TemporariesNeverOverflow) {
  struct OverflowCase {
    const char* label;
    int pushes;
    u8 recordFloats;
  };
  // 300 one-float slots pass the slot limit; 5 reads of a 255-float record pass the
  // 1,020 floats.
  std::vector<u8> sizes = {255};
  std::vector<f32> record(255, 1.0f);
  // Four reads of 255 floats fill exactly 4 * 255 = 1,020 floats, so the fifth is the one that
  // must be refused.
  for (int pushes : {300, 5}) {
    TParticleInstructionList list;
    for (int i = 0; i < pushes; ++i)
      list.push_back(pushes == 5 ? Read(0, 255) : Constant(static_cast<float>(i)));
    // The argument count is a u8, hence the cap at 255 for the 300 pushes. This call would record
    // debug output if it were reached, which makes the empty mDebug below the proof that the list
    // stopped earlier.
    list.push_back(Call(FDebug::Create, static_cast<u8>(pushes > 255 ? 255 : pushes)));
    TParticleEvaluator run(nullptr, sizes.data(), 1, 255, 0);
    TRecordingFailure quiet;
    run.Run(list, record.data());
    EXPECT_LE(run.GetTemporaries().mTop, kParticleMaxSlots) << pushes;
    // The offset at mTop is the end of the last value, and so the number of floats in use.
    EXPECT_LE(run.GetTemporaries().mOffsets[run.GetTemporaries().mTop], kParticleTempFloats) << pushes;
    EXPECT_TRUE(quiet.mDebug.empty()) << pushes << ": the list stopped at the overflowing push";
  }
}

TEST(ParticleEvaluator, SelectLeavesTheWindowWhenTooFewValues) {
  f32 data[kParticleTempFloats] = {};
  u8 sizes[256] = {};
  TParticleValueStack temps(data, sizes, 0);
  temps.SetDataFloats(kParticleTempFloats);
  TParticleCallContext c(&temps, nullptr);
  c.Push(1.0f);
  c.Push(2.0f, 3.0f);
  // Both values are selected, 1 + 2 = 3 floats. Asking for a third fails and must leave this
  // window as it was.
  ASSERT_TRUE(c.Select(2));
  EXPECT_EQ(c.mFirst, 0);
  EXPECT_EQ(c.GetArgFloats(), 3u);
  EXPECT_FALSE(c.Select(3));
  EXPECT_EQ(c.mFirst, 0);
  EXPECT_EQ(c.GetArgCount(), 2);
  c.mFirst = 250;
  // Slot 250 + 10 = 260 wraps to 4, so the size is written there.
  sizes[(250 + 10) % 256] = 7;
  EXPECT_EQ(c.GetArgSize(10), 7) << "sizes wrap modulo 256";
}

TEST(ParticleEvaluator, ValueStackOffsetsFollowSizes) {
  u8 sizes[4] = {2, 2, 1, 4};
  TParticleValueStack view(nullptr, sizes, 4, 16);
  // Each offset is the sum of the sizes before it: slot 3 starts at 2 + 2 + 1 = 5, and index 4
  // gives the end of the record, 9.
  EXPECT_EQ(view.GetOffset(0), 0u);
  EXPECT_EQ(view.GetOffset(3), 5u);
  EXPECT_EQ(view.GetOffset(4), 9u);
  EXPECT_EQ(view.mTop, 4u);
  EXPECT_EQ(view.mMemberCount, 4u);
  EXPECT_EQ(view.GetTime(), 16u);
  view.Kill();
  EXPECT_EQ(view.mAlive, 0);
  f32 rec[9];
  view.SetData(rec, true);
  EXPECT_EQ(view.mAlive, 1);
}

TEST(ParticleEvaluator, CopiedInstructionsShareTheFunctionAndKeepTheirSizes) {
  u8 sizes[2] = {2, 1};
  TParticleInstruction a(TParticleFunctionRef(FMul::Create()), 2, sizes);
  TParticleInstruction b = a;
  EXPECT_EQ(a.mFunction, b.mFunction);
  // Two sizes fit inside the instruction, so the copy has to point at its own array; a pointer
  // into a would dangle once a is gone.
  EXPECT_EQ(b.mArgSizes, b.mInlineSizes);
  EXPECT_EQ(b.mArgSizes[0], 2);
  EXPECT_EQ(b.mFunction->ResultSize(b.mArgCount, b.mArgSizes), 2);
  u8 pool[5] = {1, 1, 1, 1, 1};
  TParticleInstruction v(TParticleFunctionRef(FVec::Create()), 5, pool);
  TParticleInstruction w = v;
  // Five sizes stay in the caller's array, and both copies point to it, so that array must outlive
  // them.
  EXPECT_EQ(w.mArgSizes, pool);
}

}  // namespace

TEST(ParticleEvaluator, APreparedProgramLeavesTheSameBitsAsItsList) {
  // Stores fused from push base, push size, assign; reads and constants in place; each
  // run over the same records as the list itself, including stores clipped at the
  // record's end, to a negative base, reads past the end and a missing function.
  auto vec4 = [](f32 a, f32 b, f32 c, f32 d) {
    return TParticleInstruction(std::make_shared<FPush<TVec4>>(TVec4(a, b, c, d)), 0, nullptr);
  };
  auto vec2 = [](f32 a, f32 b) { return TParticleInstruction(std::make_shared<FPush<TVec2>>(TVec2(a, b)), 0, nullptr); };
  // This list holds 22 instructions with three stores. Fusing a store turns its two pushes and the
  // assignment into one step, which saves two each time and leaves 22 - 6 = 16.
  const TParticleInstructionList move = {
      Read(0, 2), Read(2, 2), Call(FTimeScale::Create, 1), Call(FAdd::Create, 2), Constant(0), Constant(2),
      Call(FAssign::Create, 3), Read(4, 1), Call(FAge::Create, 0), Call(FAdd::Create, 2), Constant(4), Constant(1),
      Call(FAssign::Create, 3), Read(4, 1), Call(F2dRotation::Create, 1), Constant(2), Constant(2),
      Call(FAssign::Create, 3), Constant(40), Read(4, 1), Call(FLt::Create, 2), Call(FExpire::Create, 1)};
  struct TCase {
    const char* name;
    TParticleInstructionList list;
  } cases[] = {
      {"moving, turning and ageing", move},
      {"a store clipped at the record's end", {vec4(1, 2, 3, 4), Constant(3), Constant(4), Call(FAssign::Create, 3)}},
      {"a store to a negative base stops", {Constant(7), Constant(-1), Constant(1), Call(FAssign::Create, 3), Constant(9),
                                            Constant(0), Constant(1), Call(FAssign::Create, 3)}},
      {"a read past the end stops", {Read(4, 2), Constant(0), Constant(2), Call(FAssign::Create, 3)}},
      {"a missing function stops", {vec2(5, 6), Constant(0), Constant(2), Call(FAssign::Create, 3), TParticleInstruction(),
                                    Constant(8), Constant(4), Constant(1), Call(FAssign::Create, 3)}},
      {"a store without its value stops", {Constant(0), Constant(1), Call(FAssign::Create, 3)}},
      {"a store whose pushes just fit the temporaries", {}},
      {"a store whose pushes overflow the temporaries", {}},
  };
  // The last two cases start empty and are filled here by index, so a case added before them
  // shifts 6 and 7. With base and size pushed, they need 255 and 256 slots. A fused store pushes
  // neither, yet it must still stop where the plain list would run out of room.
  for (int i = 0; i < 253; ++i) cases[6].list.push_back(Constant(1.5f));
  for (int i = 0; i < 254; ++i) cases[7].list.push_back(Constant(2.5f));
  for (int k : {6, 7}) {
    cases[k].list.push_back(Constant(0));
    cases[k].list.push_back(Constant(1));
    cases[k].list.push_back(Call(FAssign::Create, 3));
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TParticleProgram program(c.list);
    EXPECT_LE(program.GetSteps().size(), c.list.size());
    for (int start = 0; start < 4; ++start) {
      Layout a, b;
      // The starting ages 0, 13, 26 and 39 make the moving particle expire at different steps:
      // from 0 the age passes 40 in the third run, from 39 in the first.
      a.record = {10.0f + start, 20, 0.3f, 250, 13.0f * start};
      b.record = a.record;
      TParticleEvaluator byList(nullptr, a.sizes, 3, 5, 16), byProgram(nullptr, b.sizes, 3, 5, 16);
      for (int step = 0; step < 4; ++step) {
        const bool aliveA = byList.Run(c.list, a.record.data());
        const bool aliveB = byProgram.Run(program, b.record.data());
        EXPECT_EQ(aliveA, aliveB);
        // Bits are compared because == would accept 0 for -0 and reject two equal NaNs.
        for (size_t i = 0; i < a.record.size(); ++i)
          EXPECT_EQ(std::memcmp(&a.record[i], &b.record[i], sizeof(f32)), 0) << "float " << i << " step " << step;
      }
    }
  }
  // The fused store: three instructions, one step.
  EXPECT_EQ(TParticleProgram(move).GetSteps().size(), move.size() - 6);
}
