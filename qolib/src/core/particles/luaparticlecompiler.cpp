// The compiling half of TLuaParticleSystem: member handles, parameters, the function
// tables, and the walk that turns a script expression tree into postfix instructions.
#include <cstdint>

#include "core/particles/luaparticlesystem.h"
#include "core/particles/particlefunctions.h"
#include "core/particles/particlevaluestack.h"
#include "core/script/luaalert.h"
#include "core/script/luabind.h"
#include "core/script/script.h"

TParticleMember TLuaParticleSystem::Allocate(u8 size) {
  TParticleMember member(mFloatsPerParticle, size);
  mFloatsPerParticle = static_cast<u8>(mFloatsPerParticle + size);
  mMemberSizes.push_back(size);
  // Records sized before this member would end short of it, and every rule that touches
  // it would stop there: the particles would never move.
  if (size > 0 && mRequestedParticles > 0) SetNumParticles(mRequestedParticles);
  return member;
}

void TLuaParticleSystem::PushHandle(lua_State* L, TParticleMember member) {
  lua_boxpointer(L, reinterpret_cast<void*>(static_cast<uintptr_t>(member.ToBits())));
  lua_getglobal(L, "ParticleMemberMT");
  lua_setmetatable(L, -2);
}

i32 TLuaParticleSystem::AddParameter(TStr name, TParticleFunction* function) {
  if (!function || mParameters.size() >= 32767) return 0;
  mParameters.push_back(function);
  i32 n = static_cast<i32>(mParameters.size());
  TParticleMember handle(static_cast<i16>(-n), function->ResultSize(0, nullptr));
  lua_State* L = GetState();
  PushHandle(L, handle);
  lua_setglobal(L, name.CStr());
  function->mName = name;
  return -n;
}

namespace {

// The script function that builds the named node: a wrapper of the engine's own, so a
// stop inside it names the line of the script that called it.
void DefineNodeFunction(lua_State* L, const TStr& name) {
  const TStr text = TStr::Format("function %s(...) return CreateValue('%s',arg); end", name.CStr(), name.CStr());
  LuaRunChunk(L, text.CStr(), text.CStr());
}

}  // namespace

void TLuaParticleSystem::RegisterFactory(TStr name, TParticleFactory factory) {
  mFactories[name] = factory;
  DefineNodeFunction(GetState(), name);
}

void TLuaParticleSystem::RegisterFunction(TStr name, TParticleFunctionRef function) {
  mInstances[name] = std::move(function);
  DefineNodeFunction(GetState(), name);
}

TParticleFunctionRef TLuaParticleSystem::CreateFunction(TStr name) {
  auto factory = mFactories.find(name);
  if (factory != mFactories.end()) return TParticleFunctionRef(factory->second());
  auto instance = mInstances.find(name);
  if (instance != mInstances.end()) return instance->second;
  // The name goes to _ALERT as a value: it is never run as script text.
  LuaAlert(GetState(), TStr::Format("Type not found: %s", name.CStr()).CStr());
  return TParticleFunctionRef();
}

void TLuaParticleSystem::RegisterFactories() {
  const struct {
    const char* name;
    TParticleFactory factory;
  } operators[] = {
      {"assign", FAssign::Create}, {"lt", FLt::Create},         {"le", FLe::Create},
      {"add", FAdd::Create},       {"unm", FUnm::Create},       {"mul", FMul::Create},
      {"div", FDiv::Create},       {"sub", FSub::Create},       {"index", FIndex::Create},
      {"vindex", FVIndex::Create}, {"newindex", FNewIndex::Create},
  };
  for (const auto& op : operators) mFactories[op.name] = op.factory;
  const struct {
    const char* name;
    TParticleFactory factory;
  } library[] = {
      {"fTimeScale", FTimeScale::Create},     {"fAge", FAge::Create},
      {"fPick", FPick::Create},               {"fFade", FFade::Create},
      {"fOpenCycle", FOpenCycle::Create},     {"fClosedCycle", FClosedCycle::Create},
      {"fAlpha", FAlpha::Create},             {"fDebug", FDebug::Create},
      {"fDistance", FDistance::Create},       {"f2dRadius", F2dRadius::Create},
      {"f2dRotation", F2dRotation::Create},   {"fVec", FVec::Create},
      {"fRange", FRange::Create},             {"fExpire", FExpire::Create},
      {"fLess", FLt::Create},                 {"fLessEqual", FLe::Create},
  };
  for (const auto& f : library) RegisterFactory(f.name, f.factory);
}

namespace {

// What one compiled instruction keeps: its list entry, its shape, and its function
// object with the shared pointer's count (about the size of the larger functions).
constexpr size_t kInstructionBytes = sizeof(TParticleInstruction) + 4 + 96;

}  // namespace

void TLuaParticleSystem::AppendPending(const TParticleInstruction& instruction, u8 resultSize) {
  // Refused before it is kept when it would pass a limited run's ceiling.
  mPendingCharged += mStorage.Charge(GetState(), kInstructionBytes);
  mPendingList.push_back(instruction);
  // Only the functions that yield nothing take a slot away without giving one back.
  bool pushes = resultSize > 0 || instruction.mArgCount == 0;
  u8 shapeSize = resultSize;
  if (instruction.mFunction->IsA(FVec::GetClassId())) shapeSize = instruction.mArgCount;  // n floats
  mPendingShape.push_back({instruction.mArgCount, shapeSize, pushes});
}

bool TLuaParticleSystem::CompileValue(lua_State* L, i32 index, u8* resultSize) {
  *resultSize = 0;
  switch (lua_type(L, index)) {
    case LUA_TTABLE:
      return CompileNode(L, index, resultSize);
    case LUA_TNUMBER:
    case LUA_TSTRING:
      if (lua_isnumber(L, index)) {
        auto constant = std::make_shared<FPush<float>>(static_cast<f32>(lua_tonumber(L, index)));
        AppendPending(TParticleInstruction(constant, 0, nullptr), 1);
        *resultSize = 1;
      }
      return true;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: {
      TParticleMember member = TParticleMember::FromBits(
          static_cast<u32>(reinterpret_cast<uintptr_t>(lua_touserdata(L, index))));
      auto read = std::make_shared<FGetParticleParam>(member);
      *resultSize = read->ResultSize(0, nullptr);
      AppendPending(TParticleInstruction(read, 0, nullptr), *resultSize);
      return true;
    }
    default:
      return true;
  }
}

bool TLuaParticleSystem::CompileNode(lua_State* L, i32 table, u8* resultSize) {
  if (table < 0) table = lua_gettop(L) + 1 + table;
  const i32 top = lua_gettop(L);
  lua_pushstring(L, "cmd");
  lua_rawget(L, table);
  const bool noCommand = lua_isnil(L, -1);
  TStr name = noCommand ? TStr("") : LuaToStr(L, -1);
  lua_settop(L, top);

  if (noCommand) {
    i32 count = lua_getn(L, table);
    bool constant = true;
    for (i32 i = 1; i <= count && constant; ++i) {
      lua_chargehook(L, 1);  // a long table of numbers is walked to the end
      lua_rawgeti(L, table, i);
      constant = lua_isnumber(L, -1) != 0;
      lua_settop(L, top);
    }
    if (constant) {
      if (count < 1 || count > 4) return false;
      f32 v[4] = {0, 0, 0, 0};
      for (i32 i = 0; i < count; ++i) {
        lua_rawgeti(L, table, i + 1);
        v[i] = static_cast<f32>(lua_tonumber(L, -1));
        lua_settop(L, top);
      }
      TParticleFunctionRef push;
      if (count == 1) push = std::make_shared<FPush<float>>(v[0]);
      if (count == 2) push = std::make_shared<FPush<TVec2>>(TVec2(v[0], v[1]));
      if (count == 3) push = std::make_shared<FPush<TVec3>>(TVec3(v[0], v[1], v[2]));
      if (count == 4) push = std::make_shared<FPush<TVec4>>(TVec4(v[0], v[1], v[2], v[3]));
      AppendPending(TParticleInstruction(push, 0, nullptr), static_cast<u8>(count));
      *resultSize = static_cast<u8>(count);
      return true;
    }
  }

  // A node: its arguments are its params, or for a table without a command the table
  // itself as a vector.
  if (name.IsEmpty()) {
    name = "fVec";
    lua_pushvalue(L, table);
  } else {
    lua_pushstring(L, "params");
    lua_rawget(L, table);
  }
  const i32 args = lua_gettop(L);
  i32 count = lua_istable(L, args) ? lua_getn(L, args) : 0;
  if (count > 255) {
    LuaAlert(L, TStr::Format("Too many arguments (%d) for %s", count, name.CStr()).CStr());
    mPendingBroken = true;
    lua_settop(L, top);
    return true;
  }
  u8 inlineSizes[3] = {0, 0, 0};
  u8* sizes = inlineSizes;
  if (count > 0) {
    lua_getglobal(L, "CompileParameters");
    lua_pushvalue(L, args);
    lua_call(L, 1, 1);  // errors unwind to whoever runs the effect
    if (count > 3) sizes = mSizePool + mSizePoolIndex;
    for (i32 i = 1; i <= count; ++i) {
      u8 size = 0;
      if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, i);
        if (lua_isnumber(L, -1)) size = static_cast<u8>(LuaToInt32(L, -1));
        lua_pop(L, 1);
      }
      sizes[i - 1] = size;
    }
    if (count > 3) mSizePoolIndex = static_cast<u8>(mSizePoolIndex + count);
  }
  lua_settop(L, top);

  TParticleFunctionRef function = CreateFunction(name);
  if (!function) {
    // The rule is dropped whole when it is accumulated.
    mPendingBroken = true;
    return true;
  }
  TParticleInstruction instruction(function, static_cast<u8>(count), sizes);
  *resultSize = function->ResultSize(static_cast<u8>(count), sizes);
  AppendPending(instruction, *resultSize);
  return true;
}

void TLuaParticleSystem::AccumulateStream(TParticleInstructionList& list, std::vector<u16>& shape) {
  // Replay the pending rule over what the list leaves on the stack so far.
  std::vector<u16> replay = shape;
  bool fits = !mPendingBroken;
  for (const TPendingShape& s : mPendingShape) {
    if (!fits) break;
    size_t n = s.argCount < replay.size() ? s.argCount : replay.size();
    replay.resize(replay.size() - n);
    if (s.pushes) replay.push_back(s.resultSize);
    u32 floats = 0;
    for (u16 size : replay) floats += size;
    fits = replay.size() <= kParticleMaxSlots && floats <= kParticleTempFloats;
  }
  if (fits) {
    list.insert(list.end(), mPendingList.begin(), mPendingList.end());
    shape = std::move(replay);
    mPendingCharged = 0;  // the list keeps what the rule was charged
  } else if (!mPendingBroken) {
    LuaAlert(GetState(), "Particle rule dropped: it needs more than the evaluation stack holds");
  }
  DropUnfinishedRule();
}

void TLuaParticleSystem::DropUnfinishedRule() {
  mPendingList.clear();
  mPendingShape.clear();
  mPendingBroken = false;
  mStorage.Release(mPendingCharged);
  mPendingCharged = 0;
}

void TLuaParticleSystem::AccumulateInitStream() { AccumulateStream(mInitList, mInitShape); }
void TLuaParticleSystem::AccumulateAnimStream() { AccumulateStream(mAnimList, mAnimShape); }
