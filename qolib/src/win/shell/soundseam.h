// What the platform needs of sound: the sound manager it creates on the first
// TPlatform::StartSound and deletes at teardown, and the Ogg data source registration.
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
};

void SetSoundSeam(TSoundSeam* seam);  // null: no sound
TSoundSeam& GetSoundSeam();
