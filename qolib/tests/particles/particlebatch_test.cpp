// Rule programs run over batches of particles leave the same bits, the same deaths and
// the same list order as the rule list run over one particle at a time.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/particles/particlebatch.h"
#include "core/particles/particleevaluator.h"
#include "core/particles/particlefunctions.h"
#include "instructions.h"
#include "systemfixture.h"

namespace {

// A constant takes no arguments, hence the count of 0 and no argument sizes.
TParticleInstruction Vec2(f32 a, f32 b) {
  return TParticleInstruction(std::make_shared<FPush<TVec2>>(TVec2(a, b)), 0, nullptr);
}
// Appends the end of an assignment. The value to store must be what the list has just left on top
// of the stack, because FAssign takes it together with the base and size pushed here.
void Store(TParticleInstructionList& l, f32 base, f32 size) {
  l.push_back(Constant(base));
  l.push_back(Constant(size));
  l.push_back(Call(FAssign::Create, 3));
}

// Records of varied contents, ages on both sides of every fade key and the expiry, a
// few not-a-number and infinite floats.
void Fill(TParticleCollection* c, u32 count, u32 floats, u32 seed) {
  c->Init(static_cast<i32>(count), floats, nullptr);
  // The unsigned arithmetic wraps the same way each time, so two collections filled with equal
  // arguments hold the same bits. The comparisons rest on that.
  u32 x = seed * 2654435761u + 1;
  for (u32 i = 0; i < count; ++i) {
    f32* r = c->Spawn();
    for (u32 k = 0; k < floats; ++k) {
      x = x * 1664525u + 1013904223u;
      // The shift leaves 20 bits, so the number is not negative before the remainder is taken. The
      // range is -400 to 2599, times 0.75: from -300 to 1949.25.
      r[k] = static_cast<f32>(static_cast<i32>(x >> 12) % 3000 - 400) * 0.75f;
    }
    // With 10 floats a record, record 5 gets its NaN at float 5 and record 42 at float 2.
    // Collections of five or fewer records get none.
    if (i % 37 == 5) r[i % floats] = std::numeric_limits<f32>::quiet_NaN();
    if (i % 53 == 7) r[(i + 1) % floats] = -std::numeric_limits<f32>::infinity();
  }
}

// Turns record pointers into record numbers, so that lists of two blocks at different addresses
// can be compared. It relies on records lying floats apart with no gap.
std::vector<size_t> Order(const TParticleCollection& c, const TParticleList& list, u32 floats) {
  std::vector<size_t> out;
  for (const f32* p : list) out.push_back(static_cast<size_t>(p - c.GetBlock()) / floats);
  return out;
}

// Steps the list over one collection particle by particle, the prepared program over a
// twin in batches, and compares them after every step.
void ExpectSameAsOneByOne(const TParticleInstructionList& list, u8* sizes, u32 memberCount, u32 floats,
                          u32 count, TParticleParameters* system = nullptr) {
  const TParticleProgram program(list);
  TParticleCollection single, batched;
  Fill(&single, count, floats, count);
  Fill(&batched, count, floats, count);
  for (u32 step = 0; step < 3; ++step) {
    // Steps of 16, 56 and 96 ms. The evaluators take the step when they are built, so each step
    // needs new ones.
    const u32 ms = 16 + 40 * step;
    TParticleEvaluator one(system, sizes, memberCount, floats, ms), many(system, sizes, memberCount, floats, ms);
    // Run answers false when the particle is to go. Expire then hands back the next live one, so
    // the iterator is not advanced a second time.
    for (auto it = single.LiveBegin(); it != single.LiveEnd();)
      it = one.Run(list, *it) ? std::next(it) : single.Expire(it);
    many.Run(program, &batched, nullptr);
    // Bits are compared because a NaN is not equal to itself and 0 equals -0. The whole block is
    // covered, including the records of expired particles.
    ASSERT_EQ(std::memcmp(single.GetBlock(), batched.GetBlock(), sizeof(f32) * floats * count), 0)
        << count << " particles, step " << step;
    ASSERT_EQ(Order(single, single.GetLiveList(), floats), Order(batched, batched.GetLiveList(), floats)) << step;
    // The free list decides which record the next particle gets, so its order has to match too.
    ASSERT_EQ(Order(single, single.GetFreeList(), floats), Order(batched, batched.GetFreeList(), floats)) << step;
  }
}

TEST(ParticleBatch, HandWrittenListsLeaveTheSameBitsInBatchesAsOneByOne) {
  // Layout: position 2, velocity 2, age 1, colour 4, angle 1.
  u8 sizes[] = {2, 2, 1, 4, 1};
  // The sum of the five sizes above; records without spare floats put the last member right at the
  // end.
  constexpr u32 kFloats = 10;
  TParticleInstructionList move = {Read(0, 2), Read(2, 2), Call(FTimeScale::Create, 1), Call(FAdd::Create, 2)};
  Store(move, 0, 2);
  move.insert(move.end(), {Read(4, 1), Call(FAge::Create, 0), Call(FAdd::Create, 2)});
  Store(move, 4, 1);
  move.insert(move.end(), {Read(9, 1), Call(F2dRotation::Create, 1)});
  Store(move, 2, 2);
  // Expires the particle once 900 < age, after the age has been advanced and stored.
  move.insert(move.end(), {Constant(900), Read(4, 1), Call(FLt::Create, 2), Call(FExpire::Create, 1)});

  TParticleInstructionList maths = {Read(0, 2), Read(2, 2), Call(FSub::Create, 2), Constant(0.5f), Call(FMul::Create, 2),
                                    Call(FUnm::Create, 1), Constant(3), Call(FDiv::Create, 2)};
  Store(maths, 2, 2);
  // Packs three single floats into one value: whether the distance to (10, -20) is at most the
  // age, then the angle, then the age. They go to floats 6 to 8, inside the colour.
  maths.insert(maths.end(), {Read(0, 2), Vec2(10, -20), Call(FDistance::Create, 2), Read(4, 1), Call(FLe::Create, 2),
                             Read(9, 1), Read(4, 1), Call(FVec::Create, 3)});
  Store(maths, 6, 3);
  maths.insert(maths.end(), {Read(4, 1), Constant(0), Call(FLe::Create, 2), Call(FExpire::Create, 1)});

  // fFade over three keys and a list ending in a duration; fAlpha of 3 and 4 floats.
  TParticleInstructionList fades = {Read(4, 1), Read(0, 2), Constant(100), Read(2, 2), Constant(250), Vec2(7, 8),
                                    Call(FFade::Create, 6)};
  Store(fades, 0, 2);
  fades.insert(fades.end(), {Read(5, 4), Read(4, 1), Read(5, 4), Constant(300), Read(5, 4), Constant(40),
                             Call(FFade::Create, 5), Call(FAlpha::Create, 2)});  // alpha: the faded colour's first float
  Store(fades, 5, 4);
  fades.insert(fades.end(), {Read(5, 3), Read(9, 1), Call(FAlpha::Create, 2)});
  Store(fades, 0, 4);

  TParticleInstructionList stops = {Read(0, 2), Read(4, 1), Call(FAdd::Create, 2)};  // b narrower than a
  Store(stops, 9, 1);
  TParticleInstructionList clipped = {Read(5, 4)};
  Store(clipped, 8, 4);  // two of four floats fit
  clipped.insert(clipped.end(), {Constant(7)});
  // The store after this one must not happen in either way of running, or float 0 would differ.
  Store(clipped, -1, 1);  // a negative base stops the list
  Store(clipped, 0, 1);
  TParticleInstructionList missing = {Read(4, 1), Call(FAge::Create, 0), Call(FAdd::Create, 2)};
  Store(missing, 4, 1);
  // A default-built instruction has no function to call. Stores stand on both sides of it, so
  // stopping at a different place would show in the record.
  missing.push_back(TParticleInstruction());
  Store(missing, 0, 1);
  TParticleInstructionList overflow;
  // With the base and size of the store that makes 256 values, one more than the 255 slots, so the
  // stack runs full inside the assignment.
  for (int i = 0; i < 254; ++i) overflow.push_back(Constant(2.5f));
  Store(overflow, 0, 1);
  // Floats 8 to 11 of a record of 10: the first two exist, the others do not.
  TParticleInstructionList readPastEnd = {Read(8, 4)};
  Store(readPastEnd, 0, 1);

  const struct {
    const char* name;
    const TParticleInstructionList& list;
  } cases[] = {{"moving, turning, ageing, expiring", move},
               {"sub, mul, unm, div, distance, compare, vec", maths},
               {"fades and alphas", fades},
               {"a call whose arguments do not fit stops every lane", stops},
               {"stores clipped at the end and to a negative base", clipped},
               {"a missing function", missing},
               {"pushes past the temporaries", overflow},
               {"a read past the record", readPastEnd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a list that fell back to running one by one would be compared with itself and
    // pass.
    EXPECT_TRUE(TParticleProgram(c.list).IsBatched());
    // Partial batches, one lane, and whole ones.
    for (u32 count : {1u, 63u, kParticleBatchLanes, kParticleBatchLanes + 1, 300u})
      ExpectSameAsOneByOne(c.list, sizes, 5, kFloats, count);
  }
}

class ParticleBatchSystemTest : public ParticleSystemTest {};

// Effects compiled from their scripts: the animation lists the engine really runs.
TEST_F(ParticleBatchSystemTest, CompiledEffectsStepTheSameInBatchesAsOneByOne) {
  const struct {
    const char* name;
    const char* script;
    // Whether the compiled list is expected to run in batches. Random draws do not, but their
    // results are still compared below.
    bool batched;
  } cases[] = {
      {"fountain", R"(
pAge = Allocate(1)
pAngle = Allocate(1)
pSpin = Allocate(1)
RequireVelocity()
pPosition:Anim(pPosition + fTimeScale(pVelocity))
SetUpGravity(400)
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 0.6, 1000, 0)))
pAngle:Anim(pAngle + fTimeScale(pSpin))
pUp:Anim(f2dRotation(pAngle))
Anim(fExpire(fGreater(pAge, 1000)))
)",
       true},
      {"drag, shrink and fade in steps", R"(
pAge = Allocate(1)
RequireVelocity()
pVelocity:Anim(pVelocity - pVelocity * 0.05)
pPosition:Anim(pPosition + fTimeScale(-pVelocity / 2))
pAge:Anim(pAge + fAge())
pScale:Anim(fFade(pAge, 2, 300, 1, 300, 0.25))
pColor:Anim(fFade(pAge, Color(1, 1, 1, 1), 200, Color(1, 0.5, 0, 0.5), 400, Color(0, 0, 0, 0)))
Anim(fExpire(fLessEqual(600, pAge)))
Anim(fExpire(fLess(400, fDistance(pPosition, Vec2(0, 0)))))
)",
       true},
      {"random draws run particle by particle", R"(
pAge = Allocate(1)
pAge:Anim(pAge + fRange(Value(1), Value(3)))
pPosition:Anim(pPosition + fRange(Vec2(-1, -1), Vec2(1, 1)))
Anim(fExpire(fGreater(pAge, 500)))
)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLuaParticleSystem s;
    Run(s, c.script);
    ASSERT_FALSE(s.GetAnimList().empty());
    // Shows which way the list takes, so a function that stops running in batches is noticed even
    // though the results stay equal.
    EXPECT_EQ(TParticleProgram(s.GetAnimList()).IsBatched(), c.batched);
    std::vector<u8> sizes = s.GetMemberSizes();
    TLuaParticleSystem::GetRandom()->Seed(99);
    const u32 floats = s.GetFloatsPerParticle();
    // A few lanes of one batch, then three whole batches and 17 lanes over.
    for (u32 count : {5u, kParticleBatchLanes * 3 + 17}) {
      // Random draws come in the same order when both runs start from the same seed.
      TParticleCollection single, batched;
      Fill(&single, count, floats, 7);
      Fill(&batched, count, floats, 7);
      for (u32 step = 0; step < 4; ++step) {
        TParticleEvaluator one(&s, sizes.data(), static_cast<u32>(sizes.size()), floats, 16);
        TParticleEvaluator many(&s, sizes.data(), static_cast<u32>(sizes.size()), floats, 16);
        // Changes with the step, so that each step draws other numbers, yet is the same for both
        // runs of a step.
        const u32 seed = 1000 + step;
        TLuaParticleSystem::GetRandom()->Seed(seed);
        for (auto it = single.LiveBegin(); it != single.LiveEnd();)
          it = one.Run(s.GetAnimList(), *it) ? std::next(it) : single.Expire(it);
        // Without a second seeding, the batched run would go on where the first run's draws ended.
        TLuaParticleSystem::GetRandom()->Seed(seed);
        many.Run(TParticleProgram(s.GetAnimList()), &batched, nullptr);
        ASSERT_EQ(std::memcmp(single.GetBlock(), batched.GetBlock(), sizeof(f32) * floats * count), 0) << step;
        ASSERT_EQ(Order(single, single.GetLiveList(), floats), Order(batched, batched.GetLiveList(), floats));
        ASSERT_EQ(Order(single, single.GetFreeList(), floats), Order(batched, batched.GetFreeList(), floats));
      }
      // If nothing expired, the list orders above would agree without Expire having been used.
      EXPECT_LT(batched.GetCount(), count) << "some particles expired";
    }
  }
}

// In a batch an instruction runs for many particles before the next one starts. That would change
// the order of random draws, of steps in a function's own state and of debug reports. FIndex and
// FNewIndex take their place from values computed for each particle, and base -1 reads a
// parameter, not the record. Such lists have to keep going one particle at a time.
TEST(ParticleBatch, ListsWithStateOrComputedPlacesRunOneByOne) {
  const TParticleInstructionList cases[] = {
      {Constant(1), Constant(2), Call(FRange::Create, 2)},
      {Constant(1), Constant(2), Constant(5), Call(FOpenCycle::Create, 3)},
      {Constant(1), Call(FDebug::Create, 1)},
      {Constant(0), Constant(1), Call(FIndex::Create, 2)},
      {Constant(0), Constant(1), Constant(4), Call(FNewIndex::Create, 3)},
      {Read(-1, 1)},
  };
  // The message names the last function, which is the one that keeps the list from being batched.
  for (const TParticleInstructionList& list : cases)
    EXPECT_FALSE(TParticleProgram(list).IsBatched()) << list.back().mFunction->GetClassName();
}

}  // namespace
