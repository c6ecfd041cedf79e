#include "win/sound/soundmanagerseam.h"

#include "win/sound/oggdatasource.h"
#include "win/sound/soundmanager.h"

TSoundManager* TSoundManagerSeam::CreateSoundManager() { return new TSoundManager(); }

bool TSoundManagerSeam::InitSoundManager(TSoundManager* manager) { return manager->Init(); }

void TSoundManagerSeam::DeleteSoundManager(TSoundManager* manager) { delete manager; }

void TSoundManagerSeam::RegisterOggDataSource() { ::RegisterOggDataSource(); }
