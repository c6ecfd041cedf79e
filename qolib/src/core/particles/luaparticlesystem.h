// TLuaParticleSystem: one particle effect. Its script state runs the effect script,
// which declares members and compiles rules into the initialisation and animation
// lists; every step the script creates particles and the animation list runs over all
// live ones.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/base/qotypes.h"
#include "core/base/tmersennetwister.h"
#include "core/base/tstr.h"
#include "core/base/tvec.h"
#include "core/particles/particlecollection.h"
#include "core/particles/particlefunction.h"
#include "core/particles/particleinstruction.h"
#include "core/particles/particlerenderer.h"
#include "core/particles/particlemember.h"
#include "core/particles/particleparameters.h"
#include "core/script/scriptstorage.h"
#include "core/graphics/codecs/textureproblem.h"
#include "win/display/textureref.h"
#include "lua/core/lua.h"

class TScript;
class TScriptCode;

// Particle counts above this are capped, as are blocks above kMaxParticleFloats.
constexpr i32 kMaxParticles = 1 << 20;
constexpr u32 kMaxParticleFloats = 1u << 24;

class TLuaParticleSystem : public TParticleParameters {
 public:
  explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
  virtual ~TLuaParticleSystem();
  TLuaParticleSystem(const TLuaParticleSystem&) = delete;
  TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

  // A spec that is one line ending in ".lua" names an effect file; anything else is
  // effect text. False when the file or its compiled code cannot be had.
  virtual bool Load(TStr spec);
  // Runs the script's Update with the step in seconds, then animates every particle.
  virtual void Update(u32 ms);

  // Starts over: a fresh compile in a fresh (or the shared) script state.
  void Init();
  // The file name effect text is run under, so its errors read "fountain.lua:44: ...";
  // empty (the default) names the chunk by its text. Kept across Init.
  void SetTextName(TStr fileName) { mTextName = fileName.IsEmpty() ? fileName : "@" + fileName; }
  TStr GetTextFileName() const { return mTextName.IsEmpty() ? mTextName : mTextName.Substr(1); }
  // The file the script's own lines are of: the effect file loaded last, else the name its
  // text runs under (empty for text of no file).
  TStr GetScriptFileName() const { return mEffectFile.IsEmpty() ? GetTextFileName() : mEffectFile; }

  void CreateParticles(f32 count);
  void Animate(u32 ms);
  // Sizes the block for count records of every member allocated so far (live particles
  // are dropped). A member allocated later sizes it again for the same count.
  void SetNumParticles(i32 count);
  void SetTexture(TStr name);
  void SetAlpha(f32 alpha);
  f32 GetAlpha() const { return mAlpha; }
  void Draw(const TVec3& origin) {
    TDrawAllowance all;
    Draw(origin, all);
  }
  // Draws the live particles, the oldest first (every allowance.every-th of them), while
  // the allowance lasts; returns how many it drew.
  u32 Draw(const TVec3& origin, TDrawAllowance& allowance);
  // The pixels of `screen` that drawing every `every`-th live particle would cover.
  f64 Cover(const TVec3& origin, u32 every, const TRect& screen) const;
  void Done() { mDone = 1; }
  bool IsDone() const { return mDone != 0; }
  u32 GetParticleCount() const { return mCollection->GetCount(); }
  static TMersenneTwister* GetRandom();
  // The renderer's SetParameter with the given values, the rest of four 0.
  void SetRendererOption1(TStr name, f32 a);
  void SetRendererOption2(TStr name, f32 a, f32 b);
  void SetRendererOption3(TStr name, f32 a, f32 b, f32 c);
  void SetRendererOption4(TStr name, f32 a, f32 b, f32 c, f32 d);

  // --- the compiler ---
  TParticleMember Allocate(u8 size);
  i32 AddParameter(TStr name, TParticleFunction* function);
  void RegisterFactory(TStr name, TParticleFactory factory);
  void RegisterFunction(TStr name, TParticleFunctionRef function);
  TParticleFunctionRef CreateFunction(TStr name);
  void AccumulateInitStream();
  void AccumulateAnimStream();

  // --- inspection ---
  TScript* GetScript() const { return mScript; }
  lua_State* GetState() const;
  u32 GetSystemId() const { return mSystemId; }
  const TParticleInstructionList& GetInitList() const { return mInitList; }
  const TParticleInstructionList& GetAnimList() const { return mAnimList; }
  const TParticleInstructionList& GetPendingList() const { return mPendingList; }
  const std::vector<u8>& GetMemberSizes() const { return mMemberSizes; }
  u8 GetFloatsPerParticle() const { return mFloatsPerParticle; }
  u8 GetSizePoolIndex() const { return mSizePoolIndex; }
  f32 GetEmissionAccumulator() const { return mEmission; }
  const TParticleCollection& GetCollection() const { return *mCollection; }
  // What the script's compiled rules (and anything else it had the engine keep for it)
  // count against its state's memory ceiling.
  TScriptStorage& GetStorage() { return mStorage; }
  TParticleRenderer* GetRenderer() const { return mRenderer; }
  TStr GetScriptFolder() const { return mScriptFolder; }
  // Since Init, in the order they came, each once: every texture the script named that
  // could not be had, with why (or the folders searched); and of a slow texture decoded
  // beside the loading thread (TSlowTexturesAside), that it loads, then that it is ready
  // or why it failed. The system draws without it meanwhile, as without a missing one.
  const std::vector<TStr>& GetTextureNotes() const { return mTextureNotes; }
  // Whether the script named a texture since Init (found or not).
  bool NamedTexture() const { return mTextureNamed; }
  // Whether the texture named last could not be had (refused or not found).
  bool LastTextureMissing() const { return mTextureMissing; }

  static u32 GetSystemCount();
  static TScript* GetSharedScript();

 private:
  // Script functions (raw form: arguments from stack position 1, results pushed).
  int LuaAllocate(lua_State* L);
  int LuaCompileParam(lua_State* L);
  int LuaGetParticleMemberParts(lua_State* L);
  void BindScriptFunctions();
  void BindEmissionFunctions();
  void RegisterFactories();

  // Compiles the value at the stack index into the pending list; false when it
  // compiles to nothing and answers no value.
  bool CompileValue(lua_State* L, i32 index, u8* resultSize);
  bool CompileNode(lua_State* L, i32 table, u8* resultSize);
  void AppendPending(const TParticleInstruction& instruction, u8 resultSize);
  void AccumulateStream(TParticleInstructionList& list, std::vector<u16>& shape);
  void PushHandle(lua_State* L, TParticleMember member);
  // A rule whose compile was cut short by a script error never reaches a list.
  void DropUnfinishedRule();
  void FreeBlock();
  // Animate's work, counted toward L's count hook.
  void AnimatePass(lua_State* L, u32 ms);

  // Fields in the order the system keeps them.
  u8 mOwnsRenderer = 0;
  TParticleRenderer* mRenderer;
  TParticleCollection* mCollection;
  TScript* mScript = nullptr;
  u32 mSystemId = 0;
  std::shared_ptr<TScriptCode> mScriptCode;
  TStr mScriptFolder;
  TStr mTextName;  // chunk name of effect text ("@" and the file name), or empty
  TStr mEffectFile;  // the name of the effect file loaded last; empty after text
  void NoteTexture(const TStr& note);
  // Gives the texture to the renderer, saying so when it cannot draw with it.
  void UseTexture(const TTextureRef& texture, const TStr& name);
  void NoteRefusedTexture(const TStr& name, const TStr& note, TTextureProblem problem);
  // A decode that ended since the last step: the texture is drawn with, or noted failed.
  void TakeDecodedTexture();
  std::vector<TStr> mTextureNotes;
  TTextureRef mDecoding;  // the texture last named, while it is decoded
  bool mTextureNamed = false;
  bool mTextureMissing = false;
  TStr mDecodingName;
  // The textures this state was refused (not missing: a file may yet appear), and why.
  std::map<TStr, TStr> mRefusedTextures;
  static constexpr size_t kRememberedRefusals = 256;
  std::unique_ptr<f32[]> mBlock;
  i32 mRequestedParticles = 0;  // the count SetNumParticles last asked for since Init
  u8 mFloatsPerParticle = 0;
  std::vector<u8> mMemberSizes;
  std::map<TStr, TParticleFactory> mFactories;
  std::map<TStr, TParticleFunctionRef> mInstances;
  u8 mSizePool[1024] = {};
  u8 mSizePoolIndex = 0;
  TParticleInstructionList mInitList;
  TParticleInstructionList mAnimList;
  TParticleInstructionList mPendingList;
  f32 mAlpha = 1.0f;
  u8 mDone = 0;
  f32 mEmission = 0.0f;

  // What the compiler knows of the stack a list leaves (the size of each slot), so a
  // rule that would not fit the evaluation temporaries is refused.
  std::vector<u16> mInitShape;
  std::vector<u16> mAnimShape;
  struct TPendingShape {
    u8 argCount;
    u8 resultSize;
    bool pushes;
  };
  std::vector<TPendingShape> mPendingShape;
  bool mPendingBroken = false;

  // The rules are kept outside the script state: a limited run counts them against its
  // ceiling, so an effect that compiles rules in a loop stops. mPendingCharged is the
  // pending rule's share, given back when the rule is dropped.
  TScriptStorage mStorage;
  size_t mPendingCharged = 0;
  size_t mBlockCharged = 0;  // the particle block's share
};
