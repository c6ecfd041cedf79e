/*
 * Locks the current manager's data for a scope; the pointer kept in mLocked decides what the
 * destructor unlocks.
 */
#include "win/sound/soundlock.h"

#include "win/sound/soundmanager.h"
#include "win/sound/soundmanagerdata.h"
#include "win/sound/soundplatform.h"

TSoundLock::TSoundLock() : mLocked(nullptr) {
  TSoundManager* manager = GetSoundManager();
  if (manager && manager->GetData()) {
    mLocked = manager->GetData();
    mLocked->Lock();
  }
}

TSoundLock::~TSoundLock() {
  if (mLocked) mLocked->Unlock();
}
