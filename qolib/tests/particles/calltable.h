// Calls one particle function over arguments laid out as the evaluator lays them out.
#pragma once

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/particles/particlecallcontext.h"
#include "core/particles/particlefunction.h"
#include "core/particles/particlevaluestack.h"

// Runs one particle function without the evaluator and gathers what came of it. CallBench pushes
// the arguments onto its own stack, selects them, evaluates the function against a 16-float
// record, then copies the pushed value, the alive flag and the stack position into a CallResult.
// TRecordingFailure works apart from that: while it lives it is the failure handler and stores
// reports for a test to check.
typedef std::vector<float> Floats;

struct CallResult {
  bool ok = false;
  Floats value;     // the pushed value, empty when nothing was pushed
  bool alive = true;
  u8 firstAfter = 0;
};

// A fresh set of temporaries and a particle record.
struct CallBench {
  f32 temps[kParticleTempFloats] = {};
  u8 tempSizes[256] = {};
  TParticleValueStack stack{temps, tempSizes, 0};
  std::vector<f32> record = std::vector<f32>(16, 0.0f);
  u8 memberSizes[1] = {16};
  // A single member, 16 floats wide, spans the whole record; the data pointer stays null until
  // Call sets it.
  TParticleValueStack view{nullptr, memberSizes, 1, 0};
  TParticleParameters* params = nullptr;

  CallBench() { stack.SetDataFloats(kParticleTempFloats); }

  CallResult Call(TParticleFunction& f, const std::vector<Floats>& args, u32 time = 0) {
    view.mTime = time;
    // The pointer is taken afresh on each call, because resizing record between calls may move its
    // floats.
    view.SetData(record.data(), true);
    view.SetDataFloats(static_cast<u32>(record.size()));
    TParticleCallContext c(&stack, params);
    for (const Floats& a : args) c.Push(a.data(), static_cast<u8>(a.size()));
    c.Select(static_cast<u8>(args.size()));
    u8 first = c.mFirst;
    CallResult r;
    r.ok = f.Evaluate(&view, &c);
    r.firstAfter = c.mFirst;
    // A result lands in the slot where the arguments began, so a push shows as mFirst moving on by
    // exactly one: from 0 to 1, the value is entry 0.
    if (r.ok && c.mFirst == first + 1) {
      const f32* v = stack.mData + stack.mOffsets[first];
      r.value.assign(v, v + stack.mSizes[first]);
    }
    r.alive = view.mAlive != 0;
    return r;
  }
};

inline std::string Show(const std::vector<Floats>& args) {
  std::ostringstream s;
  s << "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s << ", ";
    s << "{";
    for (size_t j = 0; j < args[i].size(); ++j) s << (j ? "," : "") << args[i][j];
    s << "}";
  }
  s << ")";
  return s.str();
}

// Collects what particle functions report.
class TRecordingFailure : public TFailure {
 public:
  // The previous handler is read before it is replaced, so nested recorders must be destroyed in
  // reverse order.
  TRecordingFailure() : mPrevious(GetFailureHandler()) { SetFailureHandler(this); }
  ~TRecordingFailure() override { SetFailureHandler(mPrevious); }
  void Fail(const char* message, i32 line, const char* file) override {
    mFails.push_back(message);
    mLines.push_back(line);
    mFiles.push_back(file);
  }
  void DebugPrint(const char* text) override { mDebug.push_back(text); }

  std::vector<std::string> mFails, mFiles, mDebug;
  std::vector<i32> mLines;

 private:
  TFailure* mPrevious;
};
