// A compiled rule list prepared for running over many records: constants, member reads
// and the store of a value into a member at a constant base are done in place instead
// of through the function objects' virtual calls, and the three instructions of a store
// (push base, push size, assign) become one step. The results are the same bits as the
// list's, in the same order.
#pragma once

#include <vector>

#include "core/base/qotypes.h"
#include "core/particles/particleinstruction.h"

struct TParticleStep {
  enum TKind : u8 { kCall, kConstant, kRead, kStore, kStop };
  TKind kind = kCall;
  u8 argCount = 0;
  u8 size = 0;                            // floats of a constant or a member read
  i32 base = 0;                           // record float of a read or store
  const f32* values = nullptr;            // a constant's floats
  TParticleFunction* function = nullptr;  // kCall
};

class TParticleProgram {
 public:
  // The list (and its function objects) must outlive the program.
  explicit TParticleProgram(const TParticleInstructionList& list);
  const std::vector<TParticleStep>& GetSteps() const { return mSteps; }
  // Whether the program can run over a batch of particles at once: every call has a
  // batch form. Others (random draws, counters, parameters, reads and writes at
  // computed places) run particle by particle.
  bool IsBatched() const { return mBatched; }

 private:
  std::vector<TParticleStep> mSteps;
  bool mBatched = true;
};
