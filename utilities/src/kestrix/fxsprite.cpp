#include "fxsprite.h"

#include <vector>

#include "core/base/log.h"
#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "core/graphics/codecs/textureproblem.h"
#include "core/graphics/texture.h"
#include "core/graphics/texturedecoder.h"
#include "containerfile.h"
#include "preview.h"
#include "previewenv.h"
#include "drawbound.h"
#include "errorplace.h"
#include "lua/lib/lauxlib.h"
#include "win/shell/platform.h"

namespace {

constexpr u32 kStepMs = 12;
constexpr u32 kMaxSteps = 4;

TFxSpriteAnimTask* gFxSpriteAnimTask = nullptr;

// Sprites whose effect said Done, with the parent that drew them. They leave the tree
// after that parent's walk over its children is over: removing one inside the walk
// would make the walk skip the next sibling.
std::vector<std::pair<TSprite*, TSpriteRef>> gFinished;

void RemoveFinishedChildrenOf(TSprite* parent) {
  for (size_t i = 0; i < gFinished.size();) {
    if (gFinished[i].first == parent) {
      TSpriteRef child = gFinished[i].second;
      gFinished.erase(gFinished.begin() + i);
      parent->RemoveChild(child);
    } else {
      ++i;
    }
  }
}

}  // namespace

int LuaCreateFx(lua_State* L) {
  if (TFxSprite::sPlacedCount >= kMaxOpenLayers)
    return luaL_error(L, "CreateFx: %d effects placed by effects play already, the most the preview plays at once",
                      int(TFxSprite::sPlacedCount));
  // The fields read and the sprite made, before its effect loads under its own limit.
  lua_chargehook(L, 8);
  const int top = lua_gettop(L);
  lua_getglobal(L, "gParent");
  TSprite* parent = static_cast<TSprite*>(lua_touserdata(L, -1));
  lua_settop(L, top);
  auto field = [&](const char* name) {
    lua_pushstring(L, name);
    lua_gettable(L, 1);
  };
  double x = 0, y = 0, layer = 0;
  TStr spec;
  if (lua_istable(L, 1)) {
    field("y");
    if (lua_isnumber(L, -1)) y = lua_tonumber(L, -1);
    field("x");
    if (lua_isnumber(L, -1)) x = lua_tonumber(L, -1);
    field("layer");
    if (lua_isnumber(L, -1)) layer = lua_tonumber(L, -1);
    field("spec");
    if (lua_isstring(L, -1)) {
      lua_chargebytes(L, lua_strlen(L, -1));
      spec = lua_tostring(L, -1);
    }
  }
  lua_settop(L, top);
  TFxSpriteRef child = TFxSprite::Create(static_cast<i32>(layer), "", nullptr);
  child->mPlaced = true;
  ++TFxSprite::sPlacedCount;
  // Its reports name the layer that placed it; known before its effect runs.
  if (parent && parent->IsA(TFxSprite::ClassId())) child->mPlacedBy = static_cast<TFxSprite*>(parent)->GetSourceName();
  if (spec.Length() != 0) child->SetEffect(spec, nullptr, true);
  // Making the sprite and its state took time no instruction counts.
  TScriptBudget::WorkDone();
  child->GetDrawSpec().mMatrix[2] = TVec3(f32(x), f32(y), 1);
  if (parent) parent->AddChild(child);
  return 0;
}

namespace {

// An effect stopped for running too long says so where script errors go, with the
// line it was stopped at.
std::string StopReport(const TScriptBudget& budget) {
  return budget.GetMessage() + "; the effect stops until it runs again";
}

// The errors of an effect placed by another go where the layers' errors go, naming the
// layer that placed it (the upvalue: the placed sprite, which owns the state).
int LuaPlacedEffectError(lua_State* L) {
  auto* sprite = static_cast<TFxSprite*>(lua_touserdata(L, lua_upvalueindex(1)));
  // Only the part shown is copied: this runs as the error handler, where no charge may stop it.
  const std::string shown = ReportedErrorText(L, 1, sprite->GetSystem().GetScriptFileName().CStr());
  TReportPlace place = ErrorPlaceAt(L);
  place.layer = sprite->LayerName();
  ReportLayerError(sprite->Described(shown), place);
  return 0;
}

void BindPlacedEffectErrors(lua_State* L, const TFxSprite* sprite) {
  for (const char* name : {"LuaErrorMessage", "_ALERT"}) {
    lua_pushstring(L, name);
    lua_pushlightuserdata(L, const_cast<TFxSprite*>(sprite));
    lua_pushcclosure(L, &LuaPlacedEffectError, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
}

}  // namespace

size_t TFxSprite::sPlacedCount = 0;

namespace {

bool IsPackNote(const std::string& note) { return note.find(kPackChangedReason) != std::string::npos; }

}  // namespace

TFxSprite::TFxSprite(i32 layer) : TSprite(layer) {}
TFxSprite::~TFxSprite() {
  if (mPlaced) --sPlacedCount;
}

void TFxSprite::SayTextureNotes() {
  for (const TStr& note : mSystem.GetTextureNotes()) {
    const std::string text = note.CStr();
    if (!mSaidTextureNotes.insert(text).second) continue;
    OutputText(Described(IsPackNote(text) ? text + " (layer " + LayerName() + ")" : text));
  }
}

void TFxSprite::SayPackNotesAgain() { std::erase_if(mSaidTextureNotes, IsPackNote); }

bool TFxSprite::SetEffect(TStr spec, TFxSpriteAnimTask* task, bool reinit) {
  // Whatever the effect's load named, loaded or refused, is said however it ends.
  struct TSayNotes {
    TFxSprite& sprite;
    ~TSayNotes() { sprite.SayTextureNotes(); }
  } sayNotes{*this};
  // The renderer keeps the last run's texture through the load, which finds it cached
  // when it names it again; a run that names none, or one that cannot be had, draws none
  // (as its note says), and gives its memory back.
  struct TDropUnnamedTexture {
    TLuaParticleSystem& system;
    ~TDropUnnamedTexture() {
      if (!system.NamedTexture() || system.LastTextureMissing()) system.GetRenderer()->SetTexture(TTextureRef());
    }
  } dropUnnamed{mSystem};
  const TSlowTexturesAside aside;
  TSpriteRef self = shared_from_this();
  // Throwing the old state away (its finalisers) and loading the new one share one limit.
  TScriptBudget run(nullptr, kLoadBudgetMs);
  if (reinit) mSystem.Init();
  if (mPlaced) BindPlacedEffectErrors(mSystem.GetState(), this);
  mStopReport.clear();
  if (spec.Length() == 0) return true;
  mSystem.AddParameter("dLocus", &mLocus);
  mSystem.AddParameter("dUp", &mUp);
  {
    TScriptBudget budget(mSystem.GetState(), kLoadBudgetMs);
    if (!mSystem.Load(spec)) return false;
    if (budget.IsExceeded()) {
      mStopReport = StopReport(budget);
      ReportStoppedEffect(*this, mStopReport);
      return false;
    }
  }
  mSpec = spec;
  (task ? task : GetFxSpriteAnimTask())->Add(std::static_pointer_cast<TFxSprite>(self));
  return true;
}

void TFxSprite::Draw(const TDrawSpec& parent, u32 depth) {
  if (!IsVisible()) return;
  const TDrawSpec spec = GetDrawSpec().Compose(parent);
  mLocus.mValue = TVec2(spec.mMatrix[2].x, spec.mMatrix[2].y);
  mUp.mValue = TVec2(spec.mMatrix[1].x, -spec.mMatrix[1].y);
  if (mSystem.IsDone()) {
    if (GetParent()) gFinished.emplace_back(GetParent(), shared_from_this());
    return;
  }
  const std::vector<TSpriteRef>& children = GetChildren();
  size_t i = 0;
  for (; depth && i < children.size() && children[i]->GetLayer() < 0; ++i) TSpriteRef(children[i])->Draw(spec, depth - 1);
  if (GetTexture()) GetTexture()->Draw(spec);
  TFrameParticles::Draw(mSystem, mDrawOffset);
  for (; depth && i < children.size(); ++i) TSpriteRef(children[i])->Draw(spec, depth - 1);
  RemoveFinishedChildrenOf(this);
}

TFxSpriteRef TFxSprite::Create(i32 layer, TStr spec, TFxSpriteAnimTask* task) {
  TFxSpriteRef sprite = std::make_shared<TFxSprite>(layer);
  lua_State* L = sprite->mSystem.GetState();
  lua_register(L, "CreateFx", &LuaCreateFx);
  sprite->mSystem.GetScript()->SetPointer("gParent", static_cast<TSprite*>(sprite.get()));
  if (spec.Length() != 0) sprite->SetEffect(spec, task, true);
  return sprite;
}

bool RunFxScript(TSpriteRef parent, TStr scriptFile) {
  TScript script;
  lua_register(script.GetState(), "CreateFx", &LuaCreateFx);
  script.SetPointer("gParent", parent.get());
  TScriptBudget budget(script.GetState(), kLoadBudgetMs);
  return script.RunScript(scriptFile);
}

void TFxSpriteSpider::Draw(const TDrawSpec& parent, u32 depth) {
  TSprite::Draw(parent, depth);
  RemoveFinishedChildrenOf(this);
}

TSpriteRef TFxSpriteSpider::Create(i32 layer) {
  TSpriteRef root = std::make_shared<TFxSpriteSpider>();
  root->SetLayer(layer);
  return root;
}

TFxSpriteAnimTask::TFxSpriteAnimTask(TClock* clock) : TAnimTask(clock), mLastTime(GetTime()) {}

TFxSpriteAnimTask::~TFxSpriteAnimTask() {
  if (gFxSpriteAnimTask == this) gFxSpriteAnimTask = nullptr;
}

u32 TFxSpriteAnimTask::StepCount(u32 now, u32 last) {
  const u32 steps = (now - last) / kStepMs;
  return steps > kMaxSteps ? kMaxSteps : steps;
}

void TFxSpriteAnimTask::Add(const TFxSpriteRef& sprite) {
  const auto known = mTurns.find(sprite.get());
  if (known != mTurns.end()) {
    // A sprite made where a gone one lived is a new one.
    const auto entry = mSprites.find(known->second);
    if (entry != mSprites.end() && entry->second.lock() == sprite) return;
    Remove(known->second);
    mTurns.erase(sprite.get());
  }
  mTurns[sprite.get()] = mNextTurn;
  mSprites[mNextTurn++] = sprite;
}

void TFxSpriteAnimTask::Remove(u64 turn) {
  const auto entry = mSprites.find(turn);
  if (entry == mSprites.end()) return;
  for (auto it = mTurns.begin(); it != mTurns.end(); ++it)
    if (it->second == turn) {
      mTurns.erase(it);
      break;
    }
  mSprites.erase(entry);
  mStepMs.erase(turn);
}

bool TFxSpriteAnimTask::Animate() {
  const u32 now = GetTime();
  const u32 steps = StepCount(now, mLastTime);
  mLastTime = now;
  // The turns of this tick, from the one the last tick did not reach; effects placed
  // during the tick wait for the next.
  std::vector<u64> turns;
  for (auto it = mSprites.lower_bound(mFirstTurn); it != mSprites.end(); ++it) turns.push_back(it->first);
  for (auto it = mSprites.begin(); it != mSprites.end() && it->first < mFirstTurn; ++it) turns.push_back(it->first);
  // Slow textures decoded since the last tick are handed over before any step; those
  // the steps name are decoded beside this thread.
  FinishTextureDecodes();
  const TSlowTexturesAside aside;
  TScriptBudget tick(nullptr, kTickBudgetMs);
  bool first = true;  // no step has run in this tick yet: the first has the tick to itself
  for (u64 turn : turns) {
    const auto entry = mSprites.find(turn);
    if (entry == mSprites.end()) continue;
    TFxSpriteRef sprite = entry->second.lock();
    if (!sprite || sprite->GetSystem().IsDone()) {
      Remove(turn);
      continue;
    }
    if (steps == 0) continue;
    TLuaParticleSystem& system = sprite->GetSystem();
    for (u32 s = 0; s < steps; ++s) {
      // A step that would not fit in what is left of the tick, going by the effect's last
      // one, is dropped with the rest, as the time beyond the steps is: a slow effect
      // plays slowly. The tick's first step always runs.
      const u32 left = tick.GetMsLeft();
      const auto last = mStepMs.find(turn);
      if (!first && (left == 0 || (last != mStepMs.end() && left <= last->second))) {
        if (s > 0) break;
        mFirstTurn = turn;  // its turn goes first in the next tick
        return true;
      }
      // Each Update call has a limit of its own inside the tick's: a call the tick's end
      // cuts short is put off, and only a call past its own limit stops the effect.
      TScriptBudget budget(system.GetState(), kStepBudgetMs);
      budget.PutOffWhenCutShort();
      system.Update(kStepMs);
      sprite->SayTextureNotes();
      first = false;
      if (budget.IsCutShort()) {
        mFirstTurn = turn;
        return true;
      }
      if (budget.IsExceeded()) {
        // Stepping it again would cost the same time on every tick.
        ReportStoppedEffect(*sprite, StopReport(budget));
        Remove(turn);
        break;
      }
      const u32 after = tick.GetMsLeft();
      mStepMs[turn] = left > after ? left - after : 0;
    }
  }
  return true;
}

std::string TFxSprite::Described(const std::string& report) const {
  if (mPlaced)
    return "In an effect placed by " + (mPlacedBy.empty() ? std::string("a script") : mPlacedBy) + ": " + report;
  // Layers of one file stopped at one line would give one text: each names its row.
  const TSprite* root = GetParent();
  if (!root || mSourceName.empty()) return report;
  const auto& layers = root->GetChildren();
  size_t row = 0;
  bool shared = false;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].get() == this)
      row = i + 1;
    else if (layers[i]->IsA(ClassId()) && static_cast<const TFxSprite&>(*layers[i]).mSourceName == mSourceName)
      shared = true;
  }
  if (!shared || row == 0) return report;
  return "In the layer in row " + std::to_string(row) + ": " + report;
}

std::string TFxSprite::LayerName() const { return ::LayerName(mPlaced ? mPlacedBy : mSourceName); }

void ReportStoppedEffect(const TFxSprite& sprite, const std::string& report) {
  ReportLayerError(sprite.Described(report), TReportPlace{sprite.LayerName(), "", 0});
}

TFxSpriteAnimTask* GetFxSpriteAnimTask() {
  if (!gFxSpriteAnimTask) {
    gFxSpriteAnimTask = new TFxSpriteAnimTask();
    if (TPlatform* platform = TPlatform::GetInstance()) platform->AddTask(gFxSpriteAnimTask);
    gFxSpriteAnimTask->Start(15, true, true, false);
  }
  return gFxSpriteAnimTask;
}
