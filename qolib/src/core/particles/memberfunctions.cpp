/*
 * Evaluates the instructions that move floats between a particle's record, the system's parameters
 * and the temporaries. Each Evaluate checks the argument window its caller selected and pushes any
 * result over the first argument. A base of zero or more is a float position in the record; a
 * negative one is the key given to GetParameter. Returning false makes the evaluator stop the rest
 * of the list.
 */
#include "core/particles/memberfunctions.h"

#include "core/base/log.h"
#include "core/base/tstr.h"

template class FPush<float>;
template class FPush<TVec2>;
template class FPush<TVec3>;
template class FPush<TVec4>;

static_assert(sizeof(TVec2) == 2 * sizeof(f32) && sizeof(TVec3) == 3 * sizeof(f32) &&
                  sizeof(TVec4) == 4 * sizeof(f32),
              "constants are pushed as their floats");

namespace {
const char* const kReportSource = "..\\core\\luaparticlesystem";
constexpr i32 kParameterReportLine = 587;
constexpr i32 kMemberReportLine = 613;
}  // namespace

bool FIndex::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (c->GetArgCount() != 2 || c->GetArgSize(0) != 1 || c->GetArgSize(1) != 1) return false;
  const f32* a = c->GetArg(0);
  i32 base = TruncateToInt(a[0]);
  i32 index = TruncateToInt(a[1]);
  u32 k = static_cast<u32>(index) - 1u;
  if (base >= 0) {
    // Indices count from 1: base 4 with index 2 gives k = 1 and position 5. The sum is 64 bits
    // wide, so a huge k cannot wrap back into the record.
    u64 position = static_cast<u64>(base % 256) + k;  // index 0 is far out, not one back
    if (position >= particle->GetDataFloats()) {
      GetFailureHandler()->Fail(TStr::Format("Out of range parameter index [%d]", index).CStr(),
                                kMemberReportLine, kReportSource);
      return false;
    }
    return c->Push(particle->mData[position]);
  }
  TParticleFunction* p = c->GetParameter(static_cast<u32>(base));
  if (!p) return false;
  if (k >= p->ResultSize(0, nullptr)) {
    GetFailureHandler()->Fail(
        TStr::Format("Out of range parameter index [%d] when indexing %s", index, p->mName.CStr())
            .CStr(),
        kParameterReportLine, kReportSource);
    return false;
  }
  u8 first = c->mFirst;
  // Drops base and index so the parameter pushes its value in their place; first is kept because
  // that push moves mFirst on.
  c->ResetTop();
  f32 value = 0.0f;
  if (p->Evaluate(particle, c)) {
    // After one pushed value this brings mFirst back to first; after two it stops at first + 1 and
    // the answer stays 0.
    c->Select(1);
    // The parameter may push less than it announced.
    if (c->mFirst == first && k < c->GetArgSize(0)) value = *c->GetArg(k);
  }
  c->mFirst = first;
  c->ResetTop();
  return c->Push(value);
}

bool FNewIndex::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (c->GetArgCount() != 3 || c->GetArgSize(0) != 1 || c->GetArgSize(1) != 1 ||
      c->GetArgSize(2) != 1)
    return false;
  const f32* a = c->GetArg(0);
  // The negated comparison refuses a NaN base together with a negative one.
  if (!(a[0] >= 0.0f)) return false;
  i64 position = static_cast<i64>(TruncateToInt(a[0]) % 256) + TruncateToInt(a[1]) - 1;
  f32 x = a[2];
  // Writes outside the record are dropped.
  if (position >= 0 && position < static_cast<i64>(particle->GetDataFloats()))
    particle->mData[position] = x;
  return c->Push(x);
}

bool FAssign::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (c->GetArgCount() != 3) return false;
  u8 w = c->GetArgSize(0);
  if (c->GetArgSize(1) < 1) return false;
  const f32* value = c->GetArg(0);
  // The base lies right behind the value's floats, at value[3] for a 3-float value. The size
  // argument is not consulted: the value's own width decides how much is stored.
  i32 base = TruncateToInt(value[w]);
  if (base < 0) return false;
  u32 room = particle->GetDataFloats();
  u32 count = static_cast<u32>(base) >= room ? 0 : room - static_cast<u32>(base);
  if (count > w) count = w;  // clipped at the record's end
  for (u32 i = 0; i < count; ++i) particle->mData[base + i] = value[i];
  return true;
}

bool FGetParticleParam::Evaluate(TParticleValueStack* particle, TParticleCallContext* c) {
  if (mMember.mBase < 0) {
    TParticleFunction* p = c->GetParameter(static_cast<u32>(static_cast<i32>(mMember.mBase)));
    return p && p->Evaluate(particle, c);
  }
  u32 base = static_cast<u32>(mMember.mBase);
  // Push takes its size as a u8, so a wider member is refused rather than cut to its low 8 bits.
  if (mMember.mSize > 255 || base + mMember.mSize > particle->GetDataFloats()) return false;
  return c->Push(particle->mData + base, static_cast<u8>(mMember.mSize));
}
