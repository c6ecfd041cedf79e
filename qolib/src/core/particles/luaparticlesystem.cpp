#include "core/particles/luaparticlesystem.h"

#include <algorithm>
#include <utility>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/base/guid.h"
#include "core/graphics/texture.h"
#include "core/files/filemap.h"
#include "core/particles/particleevaluator.h"
#include "core/particles/particlerandom.h"
#include "core/particles/particlerenderer.h"
#include "core/particles/particlescript.h"
#include "core/particles/particletexture.h"
#include "core/script/scriptbudget.h"
#include "core/base/settingsstore.h"
#include "core/particles/t2dparticlerenderer.h"
#include "core/script/luaalert.h"
#include "core/script/luabind.h"
#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "core/script/scriptcode.h"
#include "lua/lib/lauxlib.h"
#include "lua/lib/lualib.h"

namespace {

u32 gSystemCount = 0;
TScript* gSharedScript = nullptr;
u32 gSharedScriptUsers = 0;
u32 gNextSystemId = 0;

bool IsSharedScriptMode() { return IsEnabled("lpsonescript"); }

// One line ending in ".lua" names a file; text that merely mentions ".lua" (a comment,
// a CreateFx call) is effect text.
bool IsFileSpec(const TStr& spec) {
  i32 n = spec.Length();
  if (n < 4 || spec.FindChar('\n') >= 0 || spec.FindChar('\r') >= 0) return false;
  return std::strcmp(spec.CStr() + n - 4, ".lua") == 0;
}

}  // namespace

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
    : mRenderer(renderer), mCollection(new TParticleCollection()) {
  if (!mRenderer) {
    mRenderer = new T2dParticleRenderer();
    mOwnsRenderer = 1;
  }
  if (!gParticleRandom) {
    gParticleRandom = new TMersenneTwister();
    u32 key[4];
    GenerateGuid(key);
    gParticleRandom->SeedByArray(key, 4);
  }
  ++gSystemCount;
  if (IsSharedScriptMode()) mSystemId = gNextSystemId++;
  Init();
}

TLuaParticleSystem::~TLuaParticleSystem() {
  mStorage.ReleaseAll();  // while the state it counts on is alive
  if (--gSystemCount == 0) {
    delete gParticleRandom;
    gParticleRandom = nullptr;
  }
  if (mScript && mScript == gSharedScript) {
    if (--gSharedScriptUsers == 0) {
      delete gSharedScript;
      gSharedScript = nullptr;
    } else {
      mScript->DoLuaString(TStr::Format("Update%u=nil", mSystemId));
      lua_setgcthreshold(mScript->GetState(), 0);
      lua_setgcthreshold(mScript->GetState(), 20);
    }
  } else {
    delete mScript;
  }
  mScript = nullptr;
  FreeBlock();
  delete mCollection;
  if (mOwnsRenderer) delete mRenderer;
}

lua_State* TLuaParticleSystem::GetState() const { return mScript ? mScript->GetState() : nullptr; }
TMersenneTwister* TLuaParticleSystem::GetRandom() { return gParticleRandom; }
u32 TLuaParticleSystem::GetSystemCount() { return gSystemCount; }
TScript* TLuaParticleSystem::GetSharedScript() { return gSharedScript; }

void TLuaParticleSystem::FreeBlock() {
  mBlock.reset();
  mStorage.Release(mBlockCharged);
  mBlockCharged = 0;
}

void TLuaParticleSystem::Init() {
  // The lists go: their count goes back to the state before it is replaced.
  mStorage.ReleaseAll();
  mPendingCharged = 0;
  mSizePoolIndex = 0;
  mPendingList.clear();
  mAnimList.clear();
  mInitList.clear();
  mPendingShape.clear();
  mInitShape.clear();
  mAnimShape.clear();
  mPendingBroken = false;
  mParameters.clear();
  mMemberSizes.clear();
  mCollection->Clear();
  FreeBlock();
  mRequestedParticles = 0;
  mTextureNotes.clear();
  mDecoding.reset();
  mTextureNamed = false;
  mTextureMissing = false;
  mRefusedTextures.clear();
  // The compiled file of the last load is not what runs next: it is not kept.
  mScriptCode.reset();

  bool fresh = false;
  if (IsSharedScriptMode() && gSharedScript) {
    if (mScript != gSharedScript) {
      // A system that had its own script before the mode was switched on keeps no copy.
      if (mScript) delete mScript;
      ++gSharedScriptUsers;
      mScript = gSharedScript;
    }
  } else {
    if (mScript && mScript == gSharedScript) {
      if (--gSharedScriptUsers == 0) {
        delete gSharedScript;
        gSharedScript = nullptr;
      }
    } else {
      delete mScript;
    }
    mScript = new TScript();
    fresh = true;
    lua_State* L = mScript->GetState();
    i32 top = lua_gettop(L);
    luaopen_math(L);
    lua_settop(L, top);
    lua_newtable(L);
    lua_setglobal(L, "ParticleMemberMT");
    lua_pushstring(L, "RandomRange");
    PushLuaFunctionClosure(L, &RandomRange);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "RandomFloat");
    PushLuaFunctionClosure(L, &RandomFloat);
    lua_settable(L, LUA_GLOBALSINDEX);
    if (IsSharedScriptMode()) {
      gSharedScript = mScript;
      ++gSharedScriptUsers;
    }
  }

  RegisterFactories();
  BindScriptFunctions();
  lua_State* L = mScript->GetState();
  if (fresh) LuaRunChunk(L, kParticleScript, kParticleScriptName);
  mFloatsPerParticle = 0;
  LuaRunChunk(L, mRenderer->GetLayoutScript().CStr(), "TLuaParticleSystem ParticleRenderer init string");
}

bool TLuaParticleSystem::Load(TStr spec) {
  mEmission = 0.0f;
  mEffectFile = IsFileSpec(spec) ? spec : TStr();
  if (!IsFileSpec(spec)) {
    mScript->DoLuaString(spec, 0, mTextName.IsEmpty() ? nullptr : mTextName.CStr());
  } else {
    if (!FileExists(spec)) return false;
    i32 slash = spec.FindChar('/', kStrReverse);
    mScriptFolder = slash >= 0 ? spec.Substr(0, slash + 1) : TStr("");
    mScriptCode = TScriptCode::Get(spec, mScriptFolder + "?;assets/?;assets/fx/?", nullptr);
    if (!mScriptCode) return false;
    mScript->DoLuaString(mScriptCode->GetChunk());
  }
  DropUnfinishedRule();
  if (mScript == gSharedScript && gSharedScript) mScript->DoLuaString(TStr::Format("Update%u=Update", mSystemId));
  mDone = 0;
  return true;
}

void TLuaParticleSystem::Update(u32 ms) {
  TakeDecodedTexture();
  f64 seconds = static_cast<f64>(ms) / 1000.0;
  if (mScript == gSharedScript && gSharedScript) {
    BindEmissionFunctions();
    mScript->DoLuaString(TStr::Format("Update%u(%f);", mSystemId, seconds));
  } else {
    mScript->DoLuaString(TStr::Format("Update(%f);", seconds));
  }
  DropUnfinishedRule();
  Animate(ms);
}

void TLuaParticleSystem::CreateParticles(f32 count) {
  // A NaN or infinite count would stay in the owed count for good: it creates nothing.
  if (!std::isfinite(count) || mCollection->GetCapacity() == 0) return;
  mEmission += count;
  u32 recordFloats = mCollection->GetRecordFloats();
  TParticleEvaluator run(this, mMemberSizes.data(), static_cast<u32>(mMemberSizes.size()), recordFloats, 0);
  const f32* defaults = mRenderer->GetDefaultParticle();
  u32 defaultFloats = std::min(mRenderer->GetParticleSize(), recordFloats);
  // Each particle runs the init rules: a limited run counts them, an instruction each.
  lua_State* L = GetState();
  const int perParticle = static_cast<int>(std::min<size_t>(mInitList.size() + 1, INT_MAX));
  while (mEmission > 0.0f) {
    lua_chargehook(L, perParticle);
    mEmission -= 1.0f;
    // While the block is full the owed particles pile up until records come free.
    f32* record = mCollection->Spawn();
    if (!record) break;
    std::fill(record, record + recordFloats, 0.0f);
    std::copy(defaults, defaults + defaultFloats, record);
    run.Run(mInitList, record);
  }
}

void TLuaParticleSystem::Animate(u32 ms) {
  if (mCollection->GetCount() == 0) return;
  lua_State* L = GetState();
  if (!(lua_gethookmask(L) & LUA_MASKCOUNT)) return AnimatePass(L, ms);
  // A limited run: the pass counts toward its limit (particles times rules may be far
  // more than a step's time), and a stop part way is the run's error, which ends here.
  struct TPass {
    TLuaParticleSystem* system;
    u32 ms;
  } pass{this, ms};
  const auto run = [](lua_State* L) -> int {
    const TPass* pass = static_cast<const TPass*>(lua_touserdata(L, 1));
    pass->system->AnimatePass(L, pass->ms);
    return 0;
  };
  if (lua_cpcall(L, run, &pass) != 0) lua_pop(L, 1);
}

void TLuaParticleSystem::AnimatePass(lua_State* L, u32 ms) {
  lua_chargehook(L, static_cast<int>(std::min<size_t>(mAnimList.size(), INT_MAX)));
  TParticleEvaluator run(this, mMemberSizes.data(), static_cast<u32>(mMemberSizes.size()),
                         mCollection->GetRecordFloats(), ms);
  // Prepared once a step, not once a particle.
  const TParticleProgram program(mAnimList);
  run.Run(program, mCollection, L);
}

void TLuaParticleSystem::SetNumParticles(i32 count) {
  if (count < 1) count = 0;
  if (count > kMaxParticles) count = kMaxParticles;
  const i32 requested = count;
  u32 floats = mFloatsPerParticle;
  if (floats > 0 && static_cast<u64>(count) * floats > kMaxParticleFloats)
    count = static_cast<i32>(kMaxParticleFloats / floats);
  // Clearing a large block is work a limited run counts, and the block with the
  // collection's lists (a free and at most a live pointer a particle) is memory the script
  // holds: a limited state counts it against its ceilings. A stop at either leaves the
  // old block.
  const size_t bytes = static_cast<size_t>(count) * floats * sizeof(f32);
  lua_chargebytes(GetState(), bytes);
  const size_t charged = mStorage.Charge(GetState(), bytes + static_cast<size_t>(count) * 2 * sizeof(f32*));
  mRequestedParticles = requested;
  FreeBlock();
  mBlockCharged = charged;
  // Records of no floats still get a valid (empty) place to point at.
  mBlock.reset(new f32[std::max<size_t>(1, static_cast<size_t>(count) * floats)]());
  mCollection->Init(count, floats, mBlock.get());
}

void TLuaParticleSystem::SetTexture(TStr name) {
  // The texture named last is the one drawn: one still being decoded is not waited for,
  // but kept while the name is looked up, so asking for it again finds it under way.
  const TTextureRef previous = std::exchange(mDecoding, TTextureRef());
  mTextureNamed = true;
  mTextureMissing = false;
  // A limited run (the editor's) does not go back to a file its state was refused.
  const auto refused = mRefusedTextures.find(name);
  if (refused != mRefusedTextures.end()) {
    mTextureMissing = true;
    NoteTexture(refused->second);
    return;
  }
  TTextureFailure failure;
  TTextureRef texture = FindParticleTexture(name, mScriptFolder, &failure);
  // Refused for want of memory: the script's error, as an allocation past the ceiling.
  if (!texture && !TScriptBudget::TakeRefusedAsset().empty()) {
    lua_State* L = GetState();
    luaL_where(L, 1);
    lua_pushfstring(L, "not enough memory for texture %s", name.CStr());
    lua_concat(L, 2);
    lua_error(L);
  }
  // One whose decode failed, held by another layer still, is no texture.
  if (const TTextureFailure* failed = texture ? texture->GetDecodeFailure() : nullptr) {
    failure = *failed;
    texture.reset();
  }
  if (texture && texture->IsDecoding()) {
    mDecoding = texture;
    mDecodingName = name;
    NoteTexture(TStr("Texture loading: ") + name);
  } else if (texture) {
    UseTexture(texture, name);
  } else {
    mTextureMissing = true;
    NoteRefusedTexture(name, DescribeMissingTexture(name, mScriptFolder, failure), failure.problem);
  }
}

void TLuaParticleSystem::TakeDecodedTexture() {
  if (!mDecoding || mDecoding->IsDecoding()) return;
  const TTextureRef texture = std::exchange(mDecoding, TTextureRef());
  if (const TTextureFailure* failure = texture->GetDecodeFailure()) {
    NoteRefusedTexture(mDecodingName, DescribeMissingTexture(mDecodingName, mScriptFolder, *failure), failure->problem);
    return;
  }
  NoteTexture(TStr("Texture ready: ") + mDecodingName);
  UseTexture(texture, mDecodingName);
}

void TLuaParticleSystem::UseTexture(const TTextureRef& texture, const TStr& name) {
  mRenderer->SetTexture(texture);
  // A slow or simple texture is a plain surface the device cannot draw with: the renderer drops it,
  // and the particles are drawn without a texture, in a game as here.
  if (texture->IsSimple())
    NoteTexture(TStr("Texture not drawn: ") + name +
                " (a slow or simple texture is a plain surface, which particles cannot be drawn with: they are drawn "
                "without a texture)");
}

void TLuaParticleSystem::NoteRefusedTexture(const TStr& name, const TStr& note, TTextureProblem problem) {
  NoteTexture(note);
  if (problem != TTextureProblem::kNotFound && TScriptBudget::IsAnyActive() &&
      mRefusedTextures.size() < kRememberedRefusals)
    mRefusedTextures[name] = note;
}

void TLuaParticleSystem::NoteTexture(const TStr& note) {
  // A game takes no notes: a script naming new names in a loop keeps only the first ones.
  if (mTextureNotes.size() >= kRememberedRefusals) return;
  if (std::find(mTextureNotes.begin(), mTextureNotes.end(), note) == mTextureNotes.end())
    mTextureNotes.push_back(note);
}

void TLuaParticleSystem::SetAlpha(f32 alpha) {
  if (alpha < 0.0f) alpha = 0.0f;
  if (alpha > 1.0f) alpha = 1.0f;
  mAlpha = alpha;  // a NaN passes both tests unchanged
}

u32 TLuaParticleSystem::Draw(const TVec3& origin, TDrawAllowance& allowance) {
  if (mCollection->GetCount() == 0) return 0;
  return mRenderer->Draw(origin, mAlpha, mCollection->GetLiveList(), mCollection->GetCapacity(), allowance);
}

f64 TLuaParticleSystem::Cover(const TVec3& origin, u32 every, const TRect& screen) const {
  if (mCollection->GetCount() == 0) return 0;
  return mRenderer->Cover(origin, mCollection->GetLiveList(), every, screen);
}

void TLuaParticleSystem::SetRendererOption1(TStr name, f32 a) { SetRendererOption4(name, a, 0.0f, 0.0f, 0.0f); }
void TLuaParticleSystem::SetRendererOption2(TStr name, f32 a, f32 b) { SetRendererOption4(name, a, b, 0.0f, 0.0f); }
void TLuaParticleSystem::SetRendererOption3(TStr name, f32 a, f32 b, f32 c) { SetRendererOption4(name, a, b, c, 0.0f); }
void TLuaParticleSystem::SetRendererOption4(TStr name, f32 a, f32 b, f32 c, f32 d) {
  const f32 values[4] = {a, b, c, d};
  mRenderer->SetParameter(name, values);
}
