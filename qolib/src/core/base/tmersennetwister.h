// TMersenneTwister: the engine's random generator, MT19937. Its outputs equal the
// reference generator's for the same seeding, so saved seeds replay everywhere.
#pragma once

#include "core/base/qotypes.h"

class TMersenneTwister {
 public:
  static constexpr u32 kStateWords = 624;
  // Saved state: the index word, then the state words.
  static constexpr u32 kSavedStateBytes = (kStateWords + 1) * 4;

  // Seeded from a fixed key: a default generator gives the same sequence on every run.
  TMersenneTwister();

  void Seed(u32 seed);
  // An empty key (null or length <= 0) seeds as the one-word key {0}.
  void SeedByArray(const u32* key, i32 length);
  u32 Next();

  // kSavedStateBytes when buffer is null or size (bytes) is too small; else writes the
  // state and returns 0.
  u32 GetState(u32* buffer, u32 size) const;
  // Restores a state written by GetState; the buffer must hold kSavedStateBytes.
  void SetState(const u32* buffer);
  // Checked form: false (state unchanged) when buffer is null or size is too small.
  bool SetState(const u32* buffer, u32 size);

 private:
  void Regenerate();

  u32 mState[kStateWords];
  u32 mIndex;
};
