// Reading and writing particle members and parameters, and constants.
#pragma once

#include "core/base/tvec.h"
#include "core/particles/particlefunctionclass.h"
#include "core/particles/particlemember.h"

// member[i]: one float of a member's record (bounded by the record's end) or of a
// parameter's value. Out of range is reported to the failure handler.
class FIndex : public TFixedSizedFunction<FIndex, 1> {
 public:
  static constexpr const char* kClassName = "FIndex";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
};

// member[i] = x (arguments base, i, x): writes one float of the record, pushes x.
class FNewIndex : public TFixedSizedFunction<FNewIndex, 1> {
 public:
  static constexpr const char* kClassName = "FNewIndex";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
};

// member:Init(value) / member:Anim(value) (arguments value, base, size): stores the
// value into the record from the base on; pushes nothing.
class FAssign : public TFixedSizedFunction<FAssign, 0> {
 public:
  static constexpr const char* kClassName = "FAssign";
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;
};

// A member or parameter handle in an expression: pushes its value.
class FGetParticleParam : public TParticleFunction {
 public:
  explicit FGetParticleParam(TParticleMember member) : mMember(member) {}
  u8 ResultSize(u8, const u8*) const override {
    return mMember.mSize > 255 ? 255 : static_cast<u8>(mMember.mSize);
  }
  bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) override;

  TParticleMember mMember;
};

// A constant of 1 to 4 floats.
template <class T>
class FPush : public TParticleFunction {
 public:
  static constexpr u8 kFloats = sizeof(T) / sizeof(f32);
  explicit FPush(const T& value) : mValue(value) {}
  u8 ResultSize(u8, const u8*) const override { return kFloats; }
  bool Evaluate(TParticleValueStack*, TParticleCallContext* context) override {
    return context->Push(reinterpret_cast<const f32*>(&mValue), kFloats);
  }

  T mValue;
};

extern template class FPush<float>;
extern template class FPush<TVec2>;
extern template class FPush<TVec3>;
extern template class FPush<TVec4>;
