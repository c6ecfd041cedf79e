#include "win/sound/soundplatform.h"

namespace {

TSoundManager* gSoundManager = nullptr;
HANDLE gSoundWindow = nullptr;
TSoundOutOfVideoMemoryHandler gOutOfVideoMemory = nullptr;
TSoundSettingReader gSettingReader = nullptr;

}  // namespace

TSoundManager* GetSoundManager() { return gSoundManager; }
void SetSoundManager(TSoundManager* manager) { gSoundManager = manager; }

HANDLE GetSoundWindow() { return gSoundWindow; }
void SetSoundWindow(HANDLE window) { gSoundWindow = window; }

void SetSoundOutOfVideoMemoryHandler(TSoundOutOfVideoMemoryHandler handler) {
  gOutOfVideoMemory = handler;
}

void NotifySoundOutOfVideoMemory() {
  if (gOutOfVideoMemory) gOutOfVideoMemory();
}

void SetSoundSettingReader(TSoundSettingReader reader) { gSettingReader = reader; }

bool IsSoundSettingEnabled(const char* key) { return gSettingReader && gSettingReader(key); }
