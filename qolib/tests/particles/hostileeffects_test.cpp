// Effect scripts are user text: none of these may read or write outside a record or
// the evaluation stack (the sanitizers watch), and the system keeps running.
#include "systemfixture.h"

namespace {

// Loads each malformed script into a particle system of its own, steps it three times and checks
// that the particle and member counts stay within bounds. The result of Load is not checked: a
// script may be refused or may run, and either way the system must still take updates.
TEST_F(ParticleSystemTest, HostileEffectsStayInsideRecordsAndTheStack) {
  // The scripts mix out-of-range indices, missing or nil arguments, operands of different sizes
  // and huge counts. A list of 300 arguments is more than a u8 count can hold (255), and 0/0 is
  // NaN, for which every ordered comparison is false, so a plain range check can let it through.
  const char* const scripts[] = {
      "Init(CreateValue('assign', {Color(1, 2, 3, 4), 254, 4}))",
      "Anim(CreateValue('assign', {Color(1, 2, 3, 4), 1e9, 4}))",
      "Anim(CreateValue('assign', {Color(1, 2, 3, 4), -1, 4}))",
      "Anim(CreateValue('newindex', {9, 1000, 5}))",
      "Anim(CreateValue('newindex', {-3, 1, 5}))",
      "Anim(CreateValue('index', {-5, 1}))",
      "Anim(CreateValue('index', {3, 1e9}))",
      "Anim(pPosition[0])",
      "Anim(fFade())",
      "Anim(fFade(pScale))",
      "Anim(fFade(pScale, pColor, 1))",
      "Anim(fFade(pScale, pColor, 1, Value(1)))",
      "Anim(fPick())",
      "Anim(fVec())",
      "Anim(fAlpha(pColor))",
      "Anim(fAlpha(Vec3(1, 1, 1)))",
      "Anim(f2dRotation())",
      "Anim(f2dRadius())",
      "Anim(fOpenCycle(pColor, pColor, nil))",
      "Anim(fDistance(pColor, pScale))",
      "Anim(pColor + pScale)",
      "Anim(pColor * pColor)",
      "Anim(fTimeScale())",
      "Anim(fExpire())",
      "Anim(fLess(pColor, pColor))",
      "Anim(fVec(1, 2)[1e9])",
      "Anim(fVec(1, 2)[-1])",
      "Anim(CompileParam(_SCRIPT))",
      "Init(_SCRIPT)",
      "Anim(CreateValue('fVec', {pColor, pColor, pColor, pColor}))",
      "local big = {} for i = 1, 300 do big[i] = 1 end Anim(CreateValue('fVec', big))",
      "local big = {} for i = 1, 300 do big[i] = pColor end Anim(CreateValue('fDebug', big))",
      "m = Allocate(200) Anim(m + m) Anim(CreateValue('assign', {m, 10, 200}))",
      "SetNumParticles(4) m = Allocate(100) m:Init(fVec(1, 2, 3)) Anim(m) Anim(m[100])",
      "Anim(CreateValue('add', {pColor}))",
      "Anim(CreateValue('unm', {}))",
      "Anim(CreateValue(nil, {1}))",
      "Anim(CreateValue('fAge', 5))",
      "Anim({cmd = 'add', params = {n = 1e9}})",
      "Anim({n = 1e9})",
      "SetNumParticles(-5) SetNumParticles(1e12)",
      "CreateParticles(1e30) CreateParticles(-1e30) CreateParticles(0/0)",
      "Allocate(1e12) Allocate(-1e12) Allocate(0/0)",
      "GetParticleMemberParts(nil) GetParticleMemberParts(5)",
      "SetRendererOption4(nil) _SetTexture(nil) _SetTexture('')",
  };
  for (const char* script : scripts) {
    TLuaParticleSystem s;
    CatchAlerts(s);
    // SetNumParticles(8) follows the script's own text, so it comes after any count set there. A
    // Lua error in that text ends the chunk before this tail runs, and Update is then not defined
    // by it.
    s.Load((std::string(script) + "\nSetNumParticles(8)\nfunction Update() CreateParticles(2) end").c_str());
    for (int i = 0; i < 3; ++i) s.Update(16);
    // Three steps of two particles ask for 6 at most from the tail; the limit of 8 must also hold
    // for scripts that ask for 1e30.
    EXPECT_LE(s.GetParticleCount(), 8u) << script;
    EXPECT_LE(s.GetMemberSizes().size(), 255u) << script;
  }
}

}  // namespace
