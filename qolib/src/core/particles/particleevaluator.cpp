/*
 * Runs a compiled rule list over particle records, using a small stack of temporaries for the
 * values between instructions. Each step selects its arguments from the top of that stack, pushes
 * its result over them and drops what is left. The same rules can run as plain instructions, as a
 * program with constants, reads and stores done inline, or as a program over a batch of particles
 * at once. The collection form picks between the last two and expires the particles that died.
 */
#include "core/particles/particleevaluator.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/particles/particlebatch.h"

TParticleEvaluator::TParticleEvaluator(TParticleParameters* system, u8* memberSizes,
                                       u32 memberCount, u32 recordFloats, u32 time)
    : mSystem(system),
      mTemps(mTempData, mTempSizes, 0),
      mView(nullptr, memberSizes, memberCount > kParticleMaxSlots ? kParticleMaxSlots : memberCount, time) {
  std::memset(mTempData, 0, sizeof(mTempData));
  std::memset(mTempSizes, 0, sizeof(mTempSizes));
  // Offset 0 is where the first value starts, and each push derives the next offset from the one
  // before, so the chain has to begin at 0.
  std::memset(mTemps.mOffsets, 0, sizeof(mTemps.mOffsets));
  mTemps.mTop = kParticleMaxSlots;
  mTemps.mMemberCount = kParticleMaxSlots;
  mTemps.SetDataFloats(kParticleTempFloats);
  mView.SetDataFloats(recordFloats);
}

bool TParticleEvaluator::Run(const TParticleInstruction* list, size_t count, f32* record) {
  mView.SetData(record, true);
  TParticleCallContext context(&mTemps, mSystem);
  for (size_t i = 0; i < count; ++i) {
    const TParticleInstruction& ins = list[i];
    // A rule that counts an argument nobody pushed stops rather than reading stale slots.
    if (!ins.mFunction || !context.Select(ins.mArgCount)) break;
    if (!ins.mFunction->Evaluate(&mView, &context)) break;
    // The function left mFirst just past its result, so this pops the arguments. With three values
    // and two arguments, mFirst goes to 1, one push makes it 2, and two values remain; a function
    // that pushes nothing leaves one.
    context.mTop = context.mFirst;
  }
  // A list that stopped early does not by itself expire the particle; only the alive flag decides.
  return mView.mAlive != 0;
}

bool TParticleEvaluator::Run(const TParticleProgram& program, f32* record) {
  mView.SetData(record, true);
  TParticleCallContext context(&mTemps, mSystem);
  for (const TParticleStep& step : program.GetSteps()) {
    if (step.kind == TParticleStep::kStop || !context.Select(step.argCount)) break;
    bool ok;
    switch (step.kind) {
      case TParticleStep::kConstant: ok = context.Push(step.values, step.size); break;
      case TParticleStep::kRead:
        // As the member read: nothing beyond the record.
        ok = ReadFits(step) && context.Push(record + step.base, step.size);
        break;
      case TParticleStep::kStore: ok = Store(step.base, &context); break;
      default: ok = step.function->Evaluate(&mView, &context); break;
    }
    if (!ok) break;
    context.mTop = context.mFirst;
  }
  return mView.mAlive != 0;
}

void TParticleEvaluator::Run(const TParticleProgram& program, f32* const* records, u32 count, u8* alive) {
  if (count > kParticleBatchLanes) count = kParticleBatchLanes;
  // Allocated on the first batch and kept for later ones, so an evaluator that runs single
  // particles never pays for it.
  if (!mColumns) mColumns.reset(new f32[static_cast<size_t>(kParticleTempFloats) * kParticleBatchLanes]);
  std::fill(alive, alive + count, static_cast<u8>(1));
  TParticleBatch batch;
  batch.columns = mColumns.get();
  batch.lanes = count;
  batch.records = records;
  batch.alive = alive;
  batch.time = mView.GetTime();
  // Every check below depends on the value sizes alone, the same in every lane: where
  // one lane's run would stop, every lane's does.
  TParticleCallContext context(&mTemps, mSystem);
  for (const TParticleStep& step : program.GetSteps()) {
    if (step.kind == TParticleStep::kStop || !context.Select(step.argCount)) break;
    bool ok = true;
    u32 at;
    switch (step.kind) {
      case TParticleStep::kConstant:
        ok = context.Reserve(step.size, &at);
        // When Reserve fails, at is never set, so ok has to be tested before any column is
        // touched. Lane 5 of stack float 3 is columns[3 * 64 + 5], which is columns[197].
        for (u32 i = 0; ok && i < step.size; ++i) std::fill_n(batch.Column(at + i), count, step.values[i]);
        break;
      case TParticleStep::kRead:
        ok = ReadFits(step) && context.Reserve(step.size, &at);
        for (u32 i = 0; ok && i < step.size; ++i) {
          f32* out = batch.Column(at + i);
          const u32 from = static_cast<u32>(step.base) + i;
          for (u32 p = 0; p < count; ++p) out[p] = records[p][from];
        }
        break;
      case TParticleStep::kStore: {
        const int n = StoreCount(step.base, &context);
        // Zero is a store that lies wholly beyond the record: it writes nothing and the program
        // goes on. Only -1 stops it.
        ok = n >= 0;
        for (int i = 0; i < n; ++i) {
          const f32* value = batch.Column(context.GetArgOffset() + i);
          const u32 to = static_cast<u32>(step.base) + i;
          for (u32 p = 0; p < count; ++p) records[p][to] = value[p];
        }
        break;
      }
      default: ok = step.function->EvaluateBatch(&batch, &context); break;
    }
    if (!ok) break;
    context.mTop = context.mFirst;
  }
}

void TParticleEvaluator::Run(const TParticleProgram& program, TParticleCollection* collection, lua_State* L) {
  const auto end = collection->LiveEnd();
  auto it = collection->LiveBegin();
  // The extra 1 makes even an empty program cost something per particle. The cap keeps steps times
  // a full batch of lanes within an int.
  const int steps = static_cast<int>(std::min<size_t>(program.GetSteps().size() + 1, INT_MAX / kParticleBatchLanes));
  if (!program.IsBatched()) {
    while (it != end) {
      if (L) lua_chargehook(L, steps);
      it = Run(program, *it) ? std::next(it) : collection->Expire(it);
    }
    return;
  }
  TParticleList::iterator lanes[kParticleBatchLanes];
  f32* records[kParticleBatchLanes];
  u8 alive[kParticleBatchLanes];
  while (it != end) {
    u32 n = 0;
    // The iterator passes the whole batch before anything expires, so it never rests on a node
    // that moves to the free list. With 150 live particles the batches are 64, 64 and 22.
    for (; n < kParticleBatchLanes && it != end; ++n, ++it) {
      lanes[n] = it;
      records[n] = *it;
    }
    if (L) lua_chargehook(L, steps * static_cast<int>(n));
    Run(program, records, n, alive);
    // Expiring moves a node to the free list; the batch's other positions stay valid.
    for (u32 p = 0; p < n; ++p)
      if (!alive[p]) collection->Expire(lanes[p]);
  }
}

int TParticleEvaluator::StoreCount(i32 base, TParticleCallContext* c) const {
  // The two pushes of base and size that the list makes first would stop the list when
  // the temporaries had no room for them.
  const u32 top = c->mTop;
  // A 3-float value alone on the stack gives top = 1 and offset 3, so slots 1 and 2 and floats 3
  // and 4 must exist. Without this test the program would store where the plain list stops.
  if (top + 1 >= kParticleMaxSlots || mTemps.mOffsets[top] + 2 > mTemps.GetDataFloats()) return -1;
  if (base < 0) return -1;
  const u8 w = c->GetArgSize(0);
  const u32 room = mView.GetDataFloats();
  u32 count = static_cast<u32>(base) >= room ? 0 : room - static_cast<u32>(base);
  if (count > w) count = w;  // clipped at the record's end
  return static_cast<int>(count);
}

bool TParticleEvaluator::Store(i32 base, TParticleCallContext* c) {
  const int count = StoreCount(base, c);
  const f32* value = c->GetArg(0);
  // A count of -1 skips the loop and becomes the false that stops the program.
  for (int i = 0; i < count; ++i) mView.mData[base + i] = value[i];
  return count >= 0;
}
