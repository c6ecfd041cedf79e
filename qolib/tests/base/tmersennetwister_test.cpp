/*
 * Checks a 32-bit Mersenne Twister against std::mt19937, against known outputs and against its own
 * saved state. A generator is seeded by a number, by a key array or by default, and Next then
 * walks through a block of 624 words, regenerating it when the block is used up. GetState and
 * SetState carry the index and the block as 625 words, so a restored generator continues from the
 * saved position.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/base/tmersennetwister.h"

namespace {

TEST(TMersenneTwister, SeedMatchesTheStandardGenerator) {
  for (u32 seed : {5489u, 0u, 1u, 19650218u, 0xFFFFFFFFu, 0x12345678u}) {
    TMersenneTwister mt;
    mt.Seed(seed);
    std::mt19937 reference(seed);
    // 2000 outputs run through three full blocks of 624 and into a fourth, so regeneration is
    // covered as well as seeding.
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(mt.Next(), reference()) << "seed " << seed << ", output " << i;
    }
  }
}

TEST(TMersenneTwister, PublishedReferenceValues) {
  TMersenneTwister mt;
  mt.Seed(5489);
  EXPECT_EQ(mt.Next(), 3499211612u);
  // One output is already drawn and the loop draws 9998 more, which leaves the 10000th for the
  // next line.
  for (int i = 1; i < 9999; ++i) mt.Next();
  EXPECT_EQ(mt.Next(), 4123659995u);  // the 10000th output

  const u32 key[4] = {0x123, 0x234, 0x345, 0x456};
  // Reseeding a used generator must also reset its position in the block, or the first outputs
  // below would not match.
  mt.SeedByArray(key, 4);
  const u32 expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
  for (u32 value : expected) EXPECT_EQ(mt.Next(), value);
}

TEST(TMersenneTwister, SeedByArraySetsTheTopBitOfWordZero) {
  const u32 key[3] = {7, 8, 9};
  TMersenneTwister mt;
  mt.SeedByArray(key, 3);
  std::vector<u32> saved(TMersenneTwister::kSavedStateBytes / 4);
  ASSERT_EQ(mt.GetState(saved.data(), TMersenneTwister::kSavedStateBytes), 0u);
  EXPECT_EQ(saved[0], 624u);         // index: the next draw regenerates
  // An all-zero state would produce zeros forever; a bit fixed in word 0 rules that out for every
  // key.
  EXPECT_EQ(saved[1], 0x80000000u);  // state word 0
}

TEST(TMersenneTwister, KeyLongerThanTheStateIsUsedWhole) {
  std::vector<u32> key(1000);
  for (u32 i = 0; i < key.size(); ++i) key[i] = i * 2654435761u;
  TMersenneTwister a, b;
  a.SeedByArray(key.data(), i32(key.size()));
  key[999] ^= 1;  // only reachable when the loop runs past 624 words
  b.SeedByArray(key.data(), i32(key.size()));
  bool differs = false;
  for (int i = 0; i < 10 && !differs; ++i) differs = a.Next() != b.Next();
  EXPECT_TRUE(differs);
}

TEST(TMersenneTwister, EmptyKeySeedsLikeTheKeyZero) {
  const u32 zero[1] = {0};
  TMersenneTwister a, b, c;
  // With a length of 0 the null key must not be read; a negative length is treated the same way.
  a.SeedByArray(nullptr, 0);
  b.SeedByArray(zero, 1);
  c.SeedByArray(zero, -5);
  for (int i = 0; i < 100; ++i) {
    u32 expected = b.Next();
    ASSERT_EQ(a.Next(), expected) << i;
    ASSERT_EQ(c.Next(), expected) << i;
  }
}

TEST(TMersenneTwister, DefaultGeneratorsRepeatTheSameSequence) {
  TMersenneTwister a, b, seeded;
  seeded.Seed(5489);
  std::vector<u32> first;
  for (int i = 0; i < 1000; ++i) {
    u32 value = a.Next();
    ASSERT_EQ(value, b.Next()) << i;
    first.push_back(value);
  }
  // The fixed default key, not a plain seed.
  EXPECT_NE(first[0], seeded.Next());
  const u32 key[4] = {0xD4C4CF4Bu, 0x3E2019A7u, 0xE6489797u, 0x5746FCB5u};
  TMersenneTwister byKey;
  byKey.SeedByArray(key, 4);
  for (u32 value : first) ASSERT_EQ(byKey.Next(), value);
}

TEST(TMersenneTwister, GetStateWithSmallBufferReportsTheSizeAndWritesNothing) {
  TMersenneTwister mt;
  u32 small[25];
  // A known pattern in the buffer makes even a partial write visible.
  for (u32& w : small) w = 0xDEADBEEF;
  EXPECT_EQ(mt.GetState(small, 100), 2500u);
  for (u32 w : small) EXPECT_EQ(w, 0xDEADBEEFu);
  // A null buffer returns the needed size even though 5000 bytes would be enough, so it can serve
  // as a size query; 0 is the success result.
  EXPECT_EQ(mt.GetState(nullptr, 5000), 2500u);
  EXPECT_FALSE(mt.SetState(small, 100));
  EXPECT_FALSE(mt.SetState(nullptr, 2500));
}

TEST(TMersenneTwister, RestoredStateReplaysTheFollowingOutputs) {
  // Save at several points of a block, including its very end.
  for (int drawn : {0, 1, 623, 624, 1000}) {
    TMersenneTwister mt;
    mt.Seed(42);
    for (int i = 0; i < drawn; ++i) mt.Next();
    std::vector<u32> saved(625);
    ASSERT_EQ(mt.GetState(saved.data(), 2500), 0u);
    std::vector<u32> expected;
    // 1500 draws cross at least two regenerations from any saved index, so all 624 restored words
    // matter.
    for (int i = 0; i < 1500; ++i) expected.push_back(mt.Next());

    TMersenneTwister other;
    other.SetState(saved.data());
    for (int i = 0; i < 1500; ++i)
      ASSERT_EQ(other.Next(), expected[i]) << "drawn " << drawn << ", output " << i;
  }
}

TEST(TMersenneTwister, AnyRestoredIndexIsSafe) {
  TMersenneTwister mt;
  mt.Seed(1);
  std::vector<u32> saved(625);
  mt.GetState(saved.data(), 2500);
  saved[0] = 0xFFFFFFFFu;  // damaged index: the next draw regenerates
  TMersenneTwister other;
  EXPECT_TRUE(other.SetState(saved.data(), 2500));
  other.Next();
  saved[0] = 624;
  TMersenneTwister regenerated;
  regenerated.SetState(saved.data());
  // The comma expression draws twice and keeps the second value, matching other, which has already
  // discarded its first.
  EXPECT_EQ(other.Next(), (regenerated.Next(), regenerated.Next()));
}

}  // namespace
