// Runs a compiled rule list over particle records with a fixed set of temporaries.
#pragma once

#include <cstddef>
#include <memory>

#include "core/base/qotypes.h"
#include "core/particles/particlecallcontext.h"
#include "core/particles/particlecollection.h"
#include "core/particles/particleinstruction.h"
#include "core/particles/particleprogram.h"
#include "core/particles/particlevaluestack.h"
#include "lua/core/lua.h"

class TParticleEvaluator {
 public:
  // One run: records laid out by the member sizes, recordFloats long, at this time
  // (milliseconds of the step; 0 while initialising). memberSizes must outlive the run.
  TParticleEvaluator(TParticleParameters* system, u8* memberSizes, u32 memberCount,
                     u32 recordFloats, u32 time);
  TParticleEvaluator(const TParticleEvaluator&) = delete;
  TParticleEvaluator& operator=(const TParticleEvaluator&) = delete;

  // Runs the list over one record; returns the alive flag the run left.
  bool Run(const TParticleInstruction* list, size_t count, f32* record);
  bool Run(const TParticleInstructionList& list, f32* record) {
    return Run(list.data(), list.size(), record);
  }

  // The same run over a prepared list: the same results, fewer calls.
  bool Run(const TParticleProgram& program, f32* record);

  // A batched program (IsBatched) over up to kParticleBatchLanes records at once: each
  // record ends as the run over it alone would leave it, and alive[p] as that run's
  // result.
  void Run(const TParticleProgram& program, f32* const* records, u32 count, u8* alive);

  // The program over every live record of the collection in order, in batches where it
  // can be; the records whose run leaves them dead are expired in that order. The work
  // (a step a record) counts toward the count hook of the script state it is done for
  // (null: none), a batch at a time: a limited run's hook may stop it between two
  // batches with its error, which unwinds from here with every record consistent.
  void Run(const TParticleProgram& program, TParticleCollection* collection, lua_State* L);

  TParticleValueStack& GetView() { return mView; }
  TParticleValueStack& GetTemporaries() { return mTemps; }

 private:
  // A value stored into the record from a constant base, as push base, push size and
  // assign would store it.
  bool Store(i32 base, TParticleCallContext* context);
  // What a store checks before it writes: the room its list's pushes take, a base in
  // the record. The number of floats it writes, or -1 when it stops the list.
  int StoreCount(i32 base, TParticleCallContext* context) const;
  bool ReadFits(const TParticleStep& step) const {
    return static_cast<u32>(step.base) + step.size <= mView.GetDataFloats();
  }

  TParticleParameters* mSystem;
  f32 mTempData[kParticleTempFloats];
  u8 mTempSizes[256];
  TParticleValueStack mTemps;
  TParticleValueStack mView;
  // The batch's temporaries, made on the first batched run.
  std::unique_ptr<f32[]> mColumns;
};
