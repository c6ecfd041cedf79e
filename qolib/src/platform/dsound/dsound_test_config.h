// Test configuration and fault injection of the DirectSound stand-in (dsound.h).
// Not for engine code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dsound/dsound.h"

// The backend that DirectSoundCreate opens: "null" or "sdl". The default comes from the
// environment variable QO_DSOUND_BACKEND, else "sdl". Devices already open keep theirs.
void QoDsSetBackend(const char* name);
const char* QoDsGetBackend();

// Calls that can be made to fail.
enum TQoDsCall {
  kQoDsCallCreate,               // DirectSoundCreate
  kQoDsCallSetCooperativeLevel,
  kQoDsCallCreatePrimary,        // CreateSoundBuffer of the primary buffer
  kQoDsCallCreateSecondary,      // CreateSoundBuffer of a secondary buffer
  kQoDsCallQueryNotify,          // QueryInterface for IID_IDirectSoundNotify
  kQoDsCallSetNotificationPositions,
  kQoDsCallGetCurrentPosition,
  kQoDsCallLock,
  kQoDsCallUnlock,
  kQoDsCallPlay,
  kQoDsCallStop,
  kQoDsCallSetVolume,
  kQoDsCallSetCurrentPosition,
  kQoDsCallRestore,
  kQoDsCallCount
};
// The next `count` calls of that kind fail with `code` (count -1: every call until
// cleared) and change nothing.
void QoDsFailCall(TQoDsCall call, HRESULT code, int count = 1);
void QoDsClearFailures();

// Null backend: mixes `frames` output frames (or the frames of `ms` milliseconds, the
// remainder carried to the next call) on every open null device, moving play cursors,
// stopping buffers at their end and signalling notifications.
void QoDsAdvanceFrames(uint32_t frames);
void QoDsAdvance(uint32_t ms);

// Null backend: while on, the mixed output of every null device is appended to a capture
// (16-bit samples, interleaved in the primary format).
void QoDsSetCapture(bool on);
std::vector<int16_t> QoDsTakeCapture();

// Every secondary buffer of every open device is lost: it stops, Lock and Play answer
// DSERR_BUFFERLOST and GetStatus reports DSBSTATUS_BUFFERLOST until Restore.
void QoDsLoseBuffers();

// Receives every notification event that the stand-in signals (null: events are not
// signalled; the win32 stand-in has no event objects). Called with the mixer's lock held.
typedef void (*TQoDsEventHook)(HANDLE event);
void QoDsSetEventHook(TQoDsEventHook hook);

// Inspection.
int QoDsGetDeviceCount();
// The live secondary buffers of all devices, oldest first (not AddRef'd).
std::vector<IDirectSoundBuffer*> QoDsGetBuffers();
// The primary format of the newest open device; false without a device.
bool QoDsGetPrimaryFormat(WAVEFORMATEX* format);
// The last cooperative level set on the newest open device (0: none).
DWORD QoDsGetCooperativeLevel();

// Back to defaults: failures cleared, capture off and emptied, event hook cleared,
// backend from the environment. Open devices are left alone.
void QoDsReset();
