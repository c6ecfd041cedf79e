// What the platform needs of the engine window system: the window manager it creates and
// deletes, the window script, the root screen window and the movie-window flag. The
// window system installs a TWindowSystemSeam that does this with its own classes; the
// platform never looks inside a TWindowManager.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/trect.h"

class TWindowManager;

class TWindowSystemSeam {
 public:
  virtual ~TWindowSystemSeam() = default;

  // A new window manager (owned by the platform data), or null without a window system.
  virtual TWindowManager* CreateWindowManager() { return nullptr; }
  virtual void DeleteWindowManager(TWindowManager* manager) { (void)manager; }
  // Creates the window script and installs it in the manager.
  virtual void InstallWindowScript(TWindowManager* manager) { (void)manager; }
  // Sets the window script's flag; returns its previous value.
  virtual bool SwapScriptFlag(TWindowManager* manager, bool value) {
    (void)manager;
    (void)value;
    return false;
  }
  // Whether the manager has its root screen window.
  virtual bool HasScreen(TWindowManager* manager) {
    (void)manager;
    return false;
  }
  // Creates the root screen window, installs it and sizes it to w x h.
  virtual void CreateScreen(TWindowManager* manager, i32 w, i32 h) {
    (void)manager;
    (void)w;
    (void)h;
  }
  // Requests a redraw of the window tree at the next opportunity (the manager's dirty byte).
  virtual void SetDirty(TWindowManager* manager) { (void)manager; }
  // The screen window's rectangle; false without a screen window.
  virtual bool GetScreenRect(TWindowManager* manager, TRect* out) {
    (void)manager;
    (void)out;
    return false;
  }
  // The mouse-disabled flag: while set, the event poll turns button and wheel messages into
  // "nothing" events.
  virtual bool IsMouseDisabled(TWindowManager* manager) {
    (void)manager;
    return false;
  }
  // On a close request: stops and deletes the window script's movie, if there is a script.
  virtual void StopMovieOnClose(TWindowManager* manager) { (void)manager; }
  // The movie-window flag. Called from the cursor thread.
  virtual bool IsMovieWindowShown(TWindowManager* manager) {
    (void)manager;
    return false;
  }
};

void SetWindowSystemSeam(TWindowSystemSeam* seam);  // null: no window system
TWindowSystemSeam& GetWindowSystemSeam();
