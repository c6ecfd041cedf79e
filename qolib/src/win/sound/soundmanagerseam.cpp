/*
 * Forwards the platform's sound calls to a TSoundManager through one static object, so installing
 * it allocates nothing.
 */
#include "win/sound/soundmanagerseam.h"

#include "win/sound/oggdatasource.h"
#include "win/sound/soundmanager.h"
#include "win/sound/soundplatform.h"

namespace {
constinit TSoundManagerSeam gSeam;
}  // namespace

void InstallSoundManagerSeam() { SetSoundSeam(&gSeam); }

TSoundManager* TSoundManagerSeam::CreateSoundManager() { return new TSoundManager(); }

bool TSoundManagerSeam::InitSoundManager(TSoundManager* manager, HWND window) {
  // Stored before Init, because the device set-up needs the window for its cooperative level.
  SetSoundWindow(window);
  return manager->Init();
}

void TSoundManagerSeam::DeleteSoundManager(TSoundManager* manager) { delete manager; }

// The leading :: picks the free function; a plain call would recurse into this member.
void TSoundManagerSeam::RegisterOggDataSource() { ::RegisterOggDataSource(); }

void TSoundManagerSeam::UpdateSoundManager(TSoundManager* manager) { manager->Update(); }

void TSoundManagerSeam::SetSoundActive(TSoundManager* manager, bool active) { manager->SetActive(active); }
