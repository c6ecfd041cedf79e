/*
 * Reads and sets the master volume through the platform's sound manager, which is looked up anew
 * on each call, so no pointer to it is kept between calls.
 */
#include "win/host/hostsound.h"

#include "win/shell/platform.h"
#include "win/sound/soundmanager.h"

namespace {

constexpr i32 kMasterGroup = -1;

TSoundManager* SoundManager() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetSoundManager() : nullptr;
}

}  // namespace

bool GetMasterVolume(f32* out) {
  TSoundManager* sound = SoundManager();
  if (!sound) return false;
  *out = sound->GetGroupVolume(kMasterGroup);
  return true;
}

void SetMasterVolume(f32 volume) {
  if (TSoundManager* sound = SoundManager()) sound->SetMasterVolume(volume);
}
