/*
 * Checks the random helpers and the functions built on them against a generator of known seed.
 * Tests that need exact values replay the same draws on a second generator, so they depend on how
 * many outputs each helper takes and in what order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "calltable.h"
#include "core/particles/particlefunctions.h"
#include "core/particles/particlerandom.h"

namespace {

// Runs each test on a generator of known seed, restoring the process's one after.
class ParticleRandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSaved = gParticleRandom;
    gParticleRandom = &mGenerator;
    mGenerator.Seed(1234);
    mReference.Seed(1234);
  }
  void TearDown() override { gParticleRandom = mSaved; }

  TMersenneTwister mGenerator;
  // Seeded like mGenerator, so its Next gives the output the code under test will draw, as long as
  // both have drawn equally often.
  TMersenneTwister mReference;
  TMersenneTwister* mSaved = nullptr;
};

TEST_F(ParticleRandomTest, FloatNeverReachesOne) {
  EXPECT_EQ(RandomFloatFrom(0xFFFFFFFFu), 0.99999994f);
  EXPECT_EQ(RandomFloatFrom(0), 0.0f);
  EXPECT_EQ(RandomFloat(), RandomFloatFrom(mReference.Next()));
}

TEST_F(ParticleRandomTest, RangeCoversItsEnds) {
  bool seen[5] = {};
  for (int i = 0; i < 400; ++i) {
    i32 v = RandomRange(0, 4);
    // The bounds are asserted first because v indexes seen.
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 4);
    seen[v] = true;
  }
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(seen[i]) << i;
  EXPECT_EQ(RandomRange(7, 7), 7);
}

TEST_F(ParticleRandomTest, DoubleUsesTwoOutputs) {
  // The first output gives the high 27 bits and the second the low 26, together 53, the precision
  // of a double.
  u32 a = mReference.Next() >> 5, b = mReference.Next() >> 6;
  EXPECT_EQ(RandomDouble(), (a * 67108864.0 + b) / 9007199254740992.0);
}

TEST_F(ParticleRandomTest, RangeFunctionDrawsOncePerComponent) {
  FRange range;
  CallBench bench;
  CallResult r = bench.Call(range, {{0, 10}, {1, 20}});
  ASSERT_TRUE(r.ok);
  f32 r0 = RandomFloatFrom(mReference.Next()), r1 = RandomFloatFrom(mReference.Next());
  EXPECT_FLOAT_EQ(r.value[0], r0);
  // The second component runs from 10 to 20, hence 10 * r1 + 10.
  EXPECT_FLOAT_EQ(r.value[1], static_cast<f32>(10.0 * r1 + 10.0));
}

TEST_F(ParticleRandomTest, RadiusLiesOnTheCircle) {
  F2dRadius radius;
  CallBench bench;
  for (int i = 0; i < 20; ++i) {
    CallResult r = bench.Call(radius, {{3}});
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(std::hypot(r.value[0], r.value[1]), 3.0, 1e-5);
  }
}

TEST_F(ParticleRandomTest, PickChoosesWholeArguments) {
  FPick pick;
  CallBench bench;
  bool seen[3] = {};
  for (int i = 0; i < 100; ++i) {
    // Each argument repeats its own length, so the result's size tells which one was picked.
    CallResult r = bench.Call(pick, {{1}, {2, 2}, {3, 3, 3}});
    ASSERT_TRUE(r.ok);
    int k = static_cast<int>(r.value.size()) - 1;
    ASSERT_EQ(r.value, Floats(k + 1, static_cast<float>(k + 1)));
    seen[k] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

}  // namespace
