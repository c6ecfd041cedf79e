// TSoundStreamData: a stream's DirectSound objects.
#pragma once

#include "platform/dsound/dsound.h"
#include "win/sound/soundevent.h"

struct TSoundStreamData {
  IDirectSoundBuffer* mSoundBuffer = nullptr;
  // [0] start of the first half, [1] start of the second, [2] the stop position.
  DSBPOSITIONNOTIFY mPositions[3] = {};
  TSoundEvent* mEvents[3] = {};
  IDirectSoundNotify* mNotify = nullptr;
};
