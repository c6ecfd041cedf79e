/*
 * Keeps the game's named text values in a map and runs changes, reads and questions through a
 * process-wide list of handlers. SetState stores the value first, then offers it until a handler
 * takes it; GetState starts from the stored text and lets each handler replace it; the queries
 * stop at the first yes. The instance is made on demand, and destroying it also deletes the
 * handlers.
 */
#include "win/host/gamestate.h"

#include <cstdint>
#include <map>
#include <vector>

#include "win/host/gamestatehandler.h"
#include "win/host/hostsound.h"
#include "win/shell/platform.h"

struct TGameStateData {
  std::map<TStr, TStr> mStates;
  f32 mSavedVolume = 0.0f;
};

namespace {

TGameState* gInstance = nullptr;
// Held apart from the instance, so handlers can be added before it exists.
std::vector<TGameStateHandler*> gHandlers;

}  // namespace

TGameState::TGameState() : mData(new TGameStateData) { RegisterScriptFunctions(); }

TGameState::~TGameState() {
  // A handler's destructor that asks for the game state must not find this one.
  if (gInstance == this) gInstance = nullptr;
  // The swap empties the shared list before any handler dies, so a destructor that calls back in
  // meets no half-deleted handlers.
  std::vector<TGameStateHandler*> handlers;
  handlers.swap(gHandlers);
  for (TGameStateHandler* handler : handlers) delete handler;
  delete mData;
}

TGameState* TGameState::GetInstance() {
  if (!gInstance && TPlatform::GetInstance()) gInstance = new TGameState;
  return gInstance;
}

void TGameState::DeleteInstance() { delete gInstance; }

void TGameState::AddHandler(TGameStateHandler* handler) {
  if (handler) gHandlers.push_back(handler);
}

bool TGameState::QueryPaused() {
  for (TGameStateHandler* handler : gHandlers)
    if (handler->QueryPaused()) return true;
  return false;
}

void TGameState::SetStateInt(TStr name, i32 value) {
  if (TGameState* state = GetInstance()) state->SetState(name, TStr::Format("%d", value));
}

void TGameState::SetState(TStr name, TStr value) {
  if (name.Substr(0, 2) == "++") {
    name = name.Substr(2, -1);
    // The counter stops at the largest integer instead of overflowing.
    const i32 current = GetState(name).ToInt();
    // The count starts from what GetState returns, handlers included: "++level" over a read of "4"
    // stores "5" under "level".
    value = TStr::Format("%d", current == INT32_MAX ? current : current + 1);
  }
  // The old mute value has to be read before the store below overwrites it; an unset name counts
  // as not muted.
  auto it = mData->mStates.find(name);
  const bool wasMuted = it != mData->mStates.end() && it->second.ToInt() != 0;
  mData->mStates[name] = value;
  for (TGameStateHandler* handler : gHandlers)
    if (handler->SetState(name.CStr(), value.CStr())) return;
  if (name == "mute") ApplyMute(wasMuted, value.ToInt() != 0);
}

void TGameState::ApplyMute(bool wasMuted, bool muted) {
  f32 volume = 0.0f;
  // Only a real change acts: a repeated mute would save the 0 already set, and unmuting would then
  // restore silence.
  if (wasMuted == muted || !GetMasterVolume(&volume)) return;
  if (muted) {
    mData->mSavedVolume = volume;
    SetMasterVolume(0.0f);
  } else {
    SetMasterVolume(mData->mSavedVolume);
    mData->mSavedVolume = 0.0f;
  }
}

TStr TGameState::GetState(TStr name) {
  auto it = mData->mStates.find(name);
  TStr current = it != mData->mStates.end() ? it->second : TStr();
  // A handler may return current's own buffer, so a new TStr is built from the result before
  // current is assigned.
  for (TGameStateHandler* handler : gHandlers) current = TStr(handler->GetState(name.CStr(), current.CStr()));
  return current;
}

bool TGameState::QueryMuteGame() {
  for (TGameStateHandler* handler : gHandlers)
    if (handler->QueryMuteGame()) return true;
  // No handler said yes, so the game's own "mute" value decides, itself read through the handlers.
  return GetState("mute").ToInt() != 0;
}

bool TGameState::QueryRestartMode() {
  // Stopping at the first yes leaves later handlers unasked, so a one-time request of theirs
  // survives for the next call.
  for (TGameStateHandler* handler : gHandlers)
    if (handler->QueryRestartMode()) return true;
  return false;
}

bool TGameState::QueryJumpToMenu() {
  for (TGameStateHandler* handler : gHandlers)
    if (handler->QueryJumpToMenu()) return true;
  return false;
}
