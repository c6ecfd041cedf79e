// TGameStateHandler: one host of the game (a portal's host window, a handler library).
// It sees every state change the game state records, may replace what state reads
// return, and answers the game state's questions. Handler libraries derive their
// handler objects from this very declaration, so its slot order, argument and result
// types are an interface: do not reorder or change them.
#pragma once

class TGameStateHandler {
 public:
  virtual ~TGameStateHandler() = default;
  // True takes the change: later handlers and the game state's own handling skip it.
  virtual bool SetState(const char* name, const char* value) = 0;
  // The text must stay valid until the caller copied it (at once).
  virtual const char* GetState(const char* name, const char* current) {
    (void)name;
    return current;
  }
  virtual bool QueryRestartMode() { return false; }
  virtual bool QueryJumpToMenu() { return false; }
  virtual bool QueryMuteGame() { return false; }
  virtual bool QueryPaused() { return false; }
};

// The handler library's exports, looked up by these undecorated names.
extern "C" {
typedef TGameStateHandler* (*TCreateHandlerFunction)();
typedef void (*TDestroyHandlerFunction)(TGameStateHandler* handler);
}
