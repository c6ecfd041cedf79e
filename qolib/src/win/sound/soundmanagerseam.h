// The platform's sound seam answered by the sound manager. The engine installs it at
// start-up (InstallSoundManagerSeam), so that TPlatform::StartSound makes a real manager
// that cooperates with the platform's window.
#pragma once

#include "win/shell/soundseam.h"

class TSoundManagerSeam : public TSoundSeam {
 public:
  TSoundManager* CreateSoundManager() override;
  bool InitSoundManager(TSoundManager* manager, HWND window) override;
  void DeleteSoundManager(TSoundManager* manager) override;
  void RegisterOggDataSource() override;
  void UpdateSoundManager(TSoundManager* manager) override;
  void SetSoundActive(TSoundManager* manager, bool active) override;
};

// Makes TSoundManagerSeam the platform's sound seam.
void InstallSoundManagerSeam();
