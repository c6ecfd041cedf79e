// Where the sound code meets the platform facade. The facade owns the sound manager,
// the main window, the out-of-video-memory handler and the settings store; until it
// wires these in, sound runs without a window (the device set-up then fails and sounds
// play silently), without that handler and with every setting off.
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

// Called before an out-of-video-memory failure is logged (TPlatform::OnOutOfVideoMemory).
typedef void (*TSoundOutOfVideoMemoryHandler)();
void SetSoundOutOfVideoMemoryHandler(TSoundOutOfVideoMemoryHandler handler);
void NotifySoundOutOfVideoMemory();

// Reads an on/off engine setting (the settings store's IsEnabled).
typedef bool (*TSoundSettingReader)(const char* key);
void SetSoundSettingReader(TSoundSettingReader reader);
bool IsSoundSettingEnabled(const char* key);
