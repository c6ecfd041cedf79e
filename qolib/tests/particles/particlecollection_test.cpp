/*
 * Checks a particle pool that carves one block of floats into fixed-size records and moves them
 * between a free list and a live list. Init fills the free list, Spawn moves its front record to
 * the end of the live list, and Expire sends a record to the end of the free list. Expected
 * positions are float offsets from the block's start, so record k of a pool with n floats per
 * record sits at k * n.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/particles/particlecollection.h"

namespace {

std::vector<long> Offsets(const TParticleList& list, const f32* block) {
  std::vector<long> out;
  for (f32* r : list) out.push_back(static_cast<long>(r - block));
  return out;
}

TEST(ParticleCollection, InitPutsEveryRecordOnTheFreeListInOrder) {
  TParticleCollection c;
  c.Init(3, 10, nullptr);
  EXPECT_EQ(Offsets(c.GetFreeList(), c.GetBlock()), (std::vector<long>{0, 10, 20}));
  EXPECT_EQ(c.GetCount(), 0u);
  EXPECT_EQ(c.GetCapacity(), 3u);
  // The stride is in bytes although Init takes floats: 10 * 4 = 40.
  EXPECT_EQ(c.GetStride(), 40u);
  EXPECT_FALSE(c.IsExternal());
  // Init may be repeated on a used collection; a zero or negative count leaves it with no records.
  for (int count : {0, -5}) {
    c.Init(count, 10, nullptr);
    EXPECT_TRUE(c.GetFreeList().empty()) << count;
    EXPECT_EQ(c.GetCapacity(), 0u) << count;
  }
}

TEST(ParticleCollection, FreedRecordsQueueBehindTheUnusedOnes) {
  std::vector<f32> block(4 * 2);
  TParticleCollection c;
  c.Init(4, 2, block.data());
  for (int i = 0; i < 3; ++i) c.Spawn();
  EXPECT_EQ(Offsets(c.GetLiveList(), block.data()), (std::vector<long>{0, 2, 4}));
  EXPECT_EQ(Offsets(c.GetFreeList(), block.data()), (std::vector<long>{6}));
  // A walk has to go on from the returned iterator, because the expired record now belongs to the
  // free list.
  auto next = c.Expire(c.LiveBegin());
  EXPECT_EQ(*next - block.data(), 2);
  EXPECT_EQ(Offsets(c.GetFreeList(), block.data()), (std::vector<long>{6, 0}));
  EXPECT_EQ(c.GetCount(), 2u);
  EXPECT_EQ(c.Spawn() - block.data(), 6) << "the next particle takes record 3, not the one just freed";
  EXPECT_EQ(c.Spawn() - block.data(), 0);
  EXPECT_EQ(c.Spawn(), nullptr) << "full";
  EXPECT_EQ(Offsets(c.GetLiveList(), block.data()), (std::vector<long>{2, 4, 6, 0}));
}

TEST(ParticleCollection, ExpiryKeepsTheOthersInCreationOrder) {
  std::vector<f32> block(5);
  TParticleCollection c;
  c.Init(5, 1, block.data());
  for (int i = 0; i < 5; ++i) c.Spawn();
  // Expire the second and fourth while walking, as the animation pass does.
  int i = 0;
  // i counts visited records, so 1 and 3 still mean the original second and fourth after the first
  // removal.
  for (auto it = c.LiveBegin(); it != c.LiveEnd(); ++i) it = (i == 1 || i == 3) ? c.Expire(it) : std::next(it);
  EXPECT_EQ(Offsets(c.GetLiveList(), block.data()), (std::vector<long>{0, 2, 4}));
  EXPECT_EQ(Offsets(c.GetFreeList(), block.data()), (std::vector<long>{1, 3}));
}

TEST(ParticleCollection, ClearLeavesAnExternalBlockToItsOwner) {
  std::vector<f32> block(6, 1.5f);
  TParticleCollection c;
  c.Init(3, 2, block.data());
  EXPECT_TRUE(c.IsExternal());
  c.Spawn();
  c.Clear();
  EXPECT_EQ(c.GetBlock(), nullptr);
  EXPECT_EQ(c.GetCount(), 0u);
  EXPECT_EQ(c.GetCapacity(), 0u);
  EXPECT_EQ(c.GetStride(), 0u);
  EXPECT_FALSE(c.IsExternal());
  EXPECT_TRUE(c.GetLiveList().empty() && c.GetFreeList().empty());
  EXPECT_EQ(block[5], 1.5f) << "the owner's block is still readable";
  c.Init(2, 3, nullptr);  // an owned block is freed by the next Init and by the destructor
  c.Init(2, 3, nullptr);
}

}  // namespace
