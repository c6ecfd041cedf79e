// Where the sound code meets the platform facade. The facade owns the sound manager
// and the main window, and hands the window over when it starts sound (without one the
// device set-up fails and sounds play silently).
#pragma once

#include "platform/win32/windef.h"

class TSoundManager;

// The process's sound manager: the newest manager registers itself and unregisters when
// it goes (TPlatform::GetSoundManager answers with it).
TSoundManager* GetSoundManager();
void SetSoundManager(TSoundManager* manager);

// The window that DirectSound's cooperative level is set for.
HANDLE GetSoundWindow();
void SetSoundWindow(HANDLE window);

// Called before an out-of-video-memory failure is logged: the platform's own handler
// (TPlatform::OnOutOfVideoMemory) unless a test installs another; null restores it.
typedef void (*TSoundOutOfVideoMemoryHandler)();
void SetSoundOutOfVideoMemoryHandler(TSoundOutOfVideoMemoryHandler handler);
void NotifySoundOutOfVideoMemory();
