// The script functions through which an effect script sets up its particle system.
#include <cstdint>

#include "core/particles/luaparticlesystem.h"
#include "core/particles/particlevaluestack.h"
#include "core/script/luaalert.h"
#include "core/script/luabind.h"
#include "core/script/script.h"

// Init calls this on each run, for a shared state too, so there the names lead to the system bound
// last.
void TLuaParticleSystem::BindScriptFunctions() {
  lua_State* L = GetState();
  LuaRegisterMember(L, "SetRendererOption1", this, &TLuaParticleSystem::SetRendererOption1);
  LuaRegisterMember(L, "SetRendererOption2", this, &TLuaParticleSystem::SetRendererOption2);
  LuaRegisterMember(L, "SetRendererOption3", this, &TLuaParticleSystem::SetRendererOption3);
  LuaRegisterMember(L, "SetRendererOption4", this, &TLuaParticleSystem::SetRendererOption4);
  LuaRegisterMember(L, "SetNumParticles", this, &TLuaParticleSystem::SetNumParticles);
  LuaRegisterMember(L, "_SetTexture", this, &TLuaParticleSystem::SetTexture);
  LuaRegisterMember(L, "CreateParticles", this, &TLuaParticleSystem::CreateParticles);
  LuaRegisterMember(L, "Allocate", this, &TLuaParticleSystem::LuaAllocate);
  // CompileParam only adds to the pending rule. AccumulateInitStream or AccumulateAnimStream must
  // follow to move it into a list, since Load and Update drop whatever is still pending once their
  // script has run.
  LuaRegisterMember(L, "CompileParam", this, &TLuaParticleSystem::LuaCompileParam);
  LuaRegisterMember(L, "GetParticleMemberParts", this, &TLuaParticleSystem::LuaGetParticleMemberParts);
  LuaRegisterMember(L, "GetParticleCount", this, &TLuaParticleSystem::GetParticleCount);
  LuaRegisterMember(L, "AccumulateInitStream", this, &TLuaParticleSystem::AccumulateInitStream);
  LuaRegisterMember(L, "AccumulateAnimStream", this, &TLuaParticleSystem::AccumulateAnimStream);
  LuaRegisterMember(L, "Done", this, &TLuaParticleSystem::Done);
}

// Update calls this before its script when the state is shared. The names may still be bound to
// another system, and without rebinding the new particles would be created there.
void TLuaParticleSystem::BindEmissionFunctions() {
  lua_State* L = GetState();
  LuaRegisterMember(L, "CreateParticles", this, &TLuaParticleSystem::CreateParticles);
  LuaRegisterMember(L, "Done", this, &TLuaParticleSystem::Done);
}

int TLuaParticleSystem::LuaAllocate(lua_State* L) {
  i32 size = LuaToInt32(L, 1);
  // Checked before the cast to u8 below, which would turn 256 into 0.
  if (size < 0 || size > 255) {
    LuaAlert(L, TStr::Format("Allocate: a member holds 0 to 255 floats, not %d", size).CStr());
    return 0;
  }
  // The sum is tested as an int, before Allocate stores it in a u8. A member of 0 floats adds
  // nothing to the sum but still takes an entry in mMemberSizes, hence the second limit.
  if (mFloatsPerParticle + size > static_cast<i32>(kParticleMaxRecordFloats) ||
      mMemberSizes.size() >= kParticleMaxSlots) {
    LuaAlert(L, TStr::Format("Allocate: a particle holds at most 255 floats (%d in use, %d asked)",
                             mFloatsPerParticle, size).CStr());
    return 0;
  }
  // Members lie end to end: sizes 3 and 2 start at floats 0 and 3.
  PushHandle(L, Allocate(static_cast<u8>(size)));
  return 1;
}

int TLuaParticleSystem::LuaCompileParam(lua_State* L) {
  u8 size = 0;
  // A plain table of numbers with no entries or more than four fails here, and the script gets no
  // result. A nil compiles to nothing but succeeds with size 0.
  if (!CompileValue(L, 1, &size)) return 0;
  lua_pushnumber(L, size);
  return 1;
}

int TLuaParticleSystem::LuaGetParticleMemberParts(lua_State* L) {
  TParticleMember member =
      TParticleMember::FromBits(static_cast<u32>(reinterpret_cast<uintptr_t>(lua_touserdata(L, 1))));
  lua_pushnumber(L, member.mBase);
  lua_pushnumber(L, member.mSize);
  return 2;
}
