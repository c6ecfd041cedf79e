/*
 * Connects the platform shell to the game state and the portal link by passing each of the shell's
 * calls on to them. A single static object does this; it holds no data, and InstallHostSeam hands
 * its address to the shell.
 */
#include "win/host/hostseaminstall.h"

#include "win/host/dllgamestate.h"
#include "win/host/gamestate.h"
#include "win/host/hostlink.h"
#include "win/host/huxquarvhandler.h"
#include "win/shell/hostseam.h"

namespace {

class TEngineHost : public THostSeam {
 public:
  TGameState* GetGameState() override { return TGameState::GetInstance(); }
  void DeleteGameState() override { TGameState::DeleteInstance(); }
  u32 GetPortalPausedTime() override { return GetHostPauseTime(); }
  void SetState(const TStr& name, const TStr& value) override {
    if (TGameState* state = TGameState::GetInstance()) state->SetState(name, value);
  }
  bool QueryPaused() override { return TGameState::QueryPaused(); }
  void CreatePortalHandler(TPortalKind kind) override {
    switch (kind) {
      case TPortalKind::kHux: return CreateHuxHandler();
      case TPortalKind::kQuarv: return CreateQuarvHandler();
      case TPortalKind::kVellup: return CreateVellupHandler();
    }
  }
  // The leading :: picks the link's free function; without it the method would call itself without
  // end.
  bool IsQuarvMode() override { return ::IsQuarvMode(); }
  bool AddHandlerLibrary(const TStr& name) override {
    TDllGameState* handler = new TDllGameState;
    // Only a handler whose library loaded goes to the game state; a failed one is deleted here.
    if (!handler->Load(name)) {
      delete handler;
      return false;
    }
    TGameState::AddHandler(handler);
    return true;
  }
};

TEngineHost gHost;

}  // namespace

void InstallHostSeam() { SetHostSeam(&gHost); }
