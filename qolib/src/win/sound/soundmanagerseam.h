// The platform's sound seam answered by the sound manager: install it with
// SetSoundSeam(&seam) so that TPlatform::StartSound makes a real manager.
#pragma once

#include "win/shell/soundseam.h"

class TSoundManagerSeam : public TSoundSeam {
 public:
  TSoundManager* CreateSoundManager() override;
  bool InitSoundManager(TSoundManager* manager) override;
  void DeleteSoundManager(TSoundManager* manager) override;
  void RegisterOggDataSource() override;
};
