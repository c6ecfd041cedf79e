// Particle scripts: effect text compiled into particle functions, then a few frames.
#include "core/particles/luaparticlesystem.h"
#include "core/script/script.h"
#include "fuzzsupport.h"
#include "luafuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      "SetNumParticles(50)\nInit(pPosition, fVec(RandomRange(-1, 1), 0, 0))\nAnim(pPosition, pPosition + fVec(0, 1, 0))\n"
      "function Update(t) CreateParticles(5) end",
      "m = Allocate(3)\nInit(m, fVec(1, 2, 3))\nAnim(pColor, fFade(pScale, Color(1, 0, 0, 1), 1))\n"
      "SetRendererOption1('blend', 1)\nfunction Update() CreateParticles(1) end",
      "Anim(CreateValue('add', {pScale, Value(1)}))\nfunction Update() end",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  FuzzFolder();
  std::string text(reinterpret_cast<const char*>(data), size);
  // One line ending in ".lua" would name a file; effect text is what is fuzzed here.
  if (text.find('\n') == std::string::npos) text += '\n';
  TCappedStates capped;
  TLuaParticleSystem system;
  lua_State* L = system.GetScript()->GetState();
  LimitInstructions(L);
  system.Load(text.c_str());
  for (int i = 0; i < 3; ++i) {
    LimitInstructions(L);
    system.Update(16);
  }
  return 0;
}
