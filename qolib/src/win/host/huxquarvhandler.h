// THuxQuarvHandler: the portal handler. It turns the game's state changes into calls to
// the portal's host window (hostlink.h), answers the game state's questions from the
// link, and tells the game which portal runs it ("systemmode"). One per process: the
// switches "-hux", "-quarv" and "-vellup" each turn on their mode, and only the first
// makes the handler.
#pragma once

#include "win/host/gamestatehandler.h"

class THuxQuarvHandler : public TGameStateHandler {
 public:
  THuxQuarvHandler() = default;
  // Ends the host link with the handler.
  ~THuxQuarvHandler() override;

  bool SetState(const char* name, const char* value) override;
  const char* GetState(const char* name, const char* current) override;
  // Slots 3 to 6: the link's one-time requests, its mute and its pause.
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool QueryPaused() override;

 private:
  bool mVellup = false;
};

// The switches' set-up: the mode (none for Vellup), the game state made sure of, and the
// process's one portal handler added to it.
void CreateHuxHandler();
void CreateQuarvHandler();
void CreateVellupHandler();
