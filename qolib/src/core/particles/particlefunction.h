// The particle function object: one operation of a compiled particle rule.
#pragma once

#include <memory>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TParticleValueStack;
class TParticleCallContext;
class TParticleFunction;
struct TParticleBatch;

// Creates a new function object; the caller wraps it in a shared pointer. A class
// created by name uses its factory's address as its class id.
typedef TParticleFunction* (*TParticleFactory)();
typedef TParticleFactory TParticleClassId;

class TParticleFunction {
 public:
  TParticleFunction() = default;
  virtual const char* GetClassName() const { return "TParticleFunction"; }
  virtual bool IsA(TParticleClassId id) const { return id == GetClassId(); }
  virtual ~TParticleFunction() = default;
  virtual void Hook() {}
  // Floats the call pushes for these argument sizes; (0, null) when used as a parameter.
  virtual u8 ResultSize(u8 argCount, const u8* argSizes) const = 0;
  // Reads the arguments of the context's window, pushes at most one value; false ends
  // the particle's list for this run.
  virtual bool Evaluate(TParticleValueStack* particle, TParticleCallContext* context) = 0;
  // The same call for every lane of a batch, where the function has a batch form: its
  // checks depend on the argument sizes alone and it keeps no state between calls.
  virtual bool HasBatchForm() const { return false; }
  virtual bool EvaluateBatch(TParticleBatch*, TParticleCallContext*) { return false; }

  static TParticleClassId GetClassId();

  TStr mName;  // the parameter name once installed as a parameter; quoted in reports
};

typedef std::shared_ptr<TParticleFunction> TParticleFunctionRef;
