// FX sprites: the sprite-tree nodes that play one effect each. The preview's root is a
// TFxSpriteSpider; its children are the layers' sprites, and an effect may place more
// sprites under its own with the script function CreateFx. One animation task in the
// platform's task list steps every registered effect in 12 ms steps.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/base/task.h"
#include "core/graphics/sprite.h"
#include "core/particles/luaparticlesystem.h"
#include "core/particles/memberfunctions.h"

class TFxSpriteAnimTask;
class TFxSprite;
typedef std::shared_ptr<TFxSprite> TFxSpriteRef;

// The sprite's emitter position, bound as "dLocus" (preview pixels).
class TEmitterLocus : public FPush<TVec2> {
 public:
  TEmitterLocus() : FPush<TVec2>(TVec2(400, 300)) {}
  const char* GetClassName() const override { return "TEmitterLocus"; }
};

// The sprite's up direction, bound as "dUp".
class TEmitterUp : public FPush<TVec2> {
 public:
  TEmitterUp() : FPush<TVec2>(TVec2(0, -1)) {}
  const char* GetClassName() const override { return "TEmitterUp"; }
};

class TFxSprite : public TSprite {
 public:
  const char* GetClassName() const override { return "TFxSprite"; }
  static TSpriteClassId ClassId() {
    static const char sId = 0;
    return &sId;
  }
  bool IsA(TSpriteClassId id) const override { return id == ClassId() || TSprite::IsA(id); }

  explicit TFxSprite(i32 layer);
  ~TFxSprite() override;

  // Loads an effect (a ".lua" name or script text); a null task is the global one. An
  // empty spec loads nothing and registers nothing. False when the load fails, or runs
  // past its time: that is reported, and the sprite is not stepped until it loads again.
  bool SetEffect(TStr spec, TFxSpriteAnimTask* task, bool reinit);
  // The file the effect's text comes from: errors of script text name it.
  void SetSourceName(TStr fileName) {
    mSourceName = fileName.CStr();
    mSystem.SetTextName(fileName);
  }
  const std::string& GetSourceName() const { return mSourceName; }
  void Draw(const TDrawSpec& parent, u32 depth) override;

  // A new sprite with CreateFx and gParent defined in its script state; a non-empty
  // spec is loaded into a fresh state (so nested effects cannot nest further).
  static TFxSpriteRef Create(i32 layer, TStr spec, TFxSpriteAnimTask* task);
  // A report about this effect as the Output pane shows it: an effect placed by another
  // names the layer that placed it; a layer whose file another layer shows too, its row.
  std::string Described(const std::string& report) const;
  // The layer its reports go under: its own file, or for an effect placed by another the
  // placing layer's.
  std::string LayerName() const;
  // Sprites alive that an effect placed with CreateFx: at most kMaxOpenLayers at once,
  // as an open loads at most that many layers.
  static size_t GetPlacedCount() { return sPlacedCount; }

  TLuaParticleSystem& GetSystem() { return mSystem; }
  // One Output line for each texture note of its effect (a texture refused, loading,
  // ready) the first time this layer has it, however often the effect runs or steps.
  void SayTextureNotes();
  // Those of a texture whose pack changed on disk name the layer, and a run of every layer
  // (F5) says them again: the pack may come back by itself, so the user asks again.
  void SayPackNotesAgain();
  TStr GetSpec() const { return mSpec; }
  // What the last load's stop for running too long reported; empty when it was not
  // stopped.
  const std::string& GetStopReport() const { return mStopReport; }
  TVec2 GetLocus() const { return mLocus.mValue; }
  TVec2 GetUp() const { return mUp.mValue; }

 private:
  TVec3 mDrawOffset = TVec3(0, 0, 0);
  TEmitterLocus mLocus;
  TEmitterUp mUp;
  TLuaParticleSystem mSystem;
  TStr mSpec;
  std::string mSourceName;
  bool mPlaced = false;
  std::string mPlacedBy;  // the file of the layer whose CreateFx placed it

  std::set<std::string> mSaidTextureNotes;

  static size_t sPlacedCount;
  friend int LuaCreateFx(lua_State* L);
  std::string mStopReport;
};

// The preview's root sprite.
class TFxSpriteSpider : public TSprite {
 public:
  const char* GetClassName() const override { return "TFxSpriteSpider"; }
  static TSpriteClassId ClassId() {
    static const char sId = 0;
    return &sId;
  }
  bool IsA(TSpriteClassId id) const override { return id == ClassId() || TSprite::IsA(id); }
  void Draw(const TDrawSpec& parent, u32 depth) override;
  static TSpriteRef Create(i32 layer);
};

// Steps every registered effect: (now - last) / 12 steps of 12 ms, at most 4; the rest
// of the elapsed time is dropped. One tick's steps of all effects together take at most
// kTickBudgetMs, and each Update call at most kStepBudgetMs. Effects take their turns in
// the order they were registered; steps that would not fit in what is left of the tick
// are dropped (a slow effect plays slowly), and a tick that ends before an effect's turn
// is begun, or inside one of its Update calls, puts it off: it goes first in the next
// tick. Only an Update call that passes its own limit stops its effect, which is
// reported and no longer stepped until it loads again.
class TFxSpriteAnimTask : public TAnimTask {
 public:
  explicit TFxSpriteAnimTask(TClock* clock = nullptr);
  // The platform's task list deletes the global task with the platform.
  ~TFxSpriteAnimTask() override;
  static u32 StepCount(u32 now, u32 last);
  void Add(const TFxSpriteRef& sprite);
  bool Animate() override;
  size_t GetSpriteCount() const { return mSprites.size(); }

 private:
  void Remove(u64 turn);

  // By turn: the order of registration.
  std::map<u64, std::weak_ptr<TFxSprite>> mSprites;
  std::map<const TFxSprite*, u64> mTurns;
  std::map<u64, u32> mStepMs;  // by turn: how long the effect's last step took
  u64 mNextTurn = 0;
  u64 mFirstTurn = 0;  // where the next tick begins
  u32 mLastTime;
};

// Runs a script file in a fresh script state whose CreateFx places effects under
// `parent` (gParent); true when the file compiled and ran within the time one load is
// given.
bool RunFxScript(TSpriteRef parent, TStr scriptFile);

// The one task, made on first use and added to the platform's task list.
TFxSpriteAnimTask* GetFxSpriteAnimTask();

// How long the editor lets an effect's script run: loading it (a first load, a re-run,
// a slider's preview) and one run of the animation task's steps; and all the runs of one
// user command (TCommandLimit). Games are not limited.
constexpr u32 kLoadBudgetMs = 2000;
constexpr u32 kCommandBudgetMs = 5000;
constexpr u32 kStepBudgetMs = 250;
// How long one tick's steps of every layer and every effect placed may take together.
constexpr u32 kTickBudgetMs = 300;

// Says that an effect was stopped for running too long: the report names its file and
// line (every road that stops an effect reports through here).
void ReportStoppedEffect(const TFxSprite& sprite, const std::string& report);
