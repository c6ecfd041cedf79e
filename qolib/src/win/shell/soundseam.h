// What the platform needs of sound: the sound manager it creates on the first
// TPlatform::StartSound and deletes at teardown, its per-poll update and its pause while
// the window is away, and the Ogg data source registration.
// The sound subsystem installs a TSoundSeam over TSoundManager.
#pragma once

#include "platform/win32/wintypes.h"

class TSoundManager;

class TSoundSeam {
 public:
  virtual ~TSoundSeam() = default;

  // A new manager (owned by the platform data), or null without sound.
  virtual TSoundManager* CreateSoundManager() { return nullptr; }
  // The manager's initialisation result; window: the one DirectSound cooperates with.
  virtual bool InitSoundManager(TSoundManager* manager, HWND window) {
    (void)manager;
    (void)window;
    return false;
  }
  virtual void DeleteSoundManager(TSoundManager* manager) { (void)manager; }
  virtual void RegisterOggDataSource() {}
  // Runs the main-thread side of the manager: finished streams, end notifications.
  virtual void UpdateSoundManager(TSoundManager* manager) { (void)manager; }
  // Pauses (false) or resumes (true) everything that plays.
  virtual void SetSoundActive(TSoundManager* manager, bool active) {
    (void)manager;
    (void)active;
  }
};

void SetSoundSeam(TSoundSeam* seam);  // null: no sound
TSoundSeam& GetSoundSeam();
