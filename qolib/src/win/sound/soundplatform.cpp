/*
 * Holds the sound manager, its window and the out-of-video-memory handler as plain globals; the
 * setters just store and take no ownership.
 */
#include "win/sound/soundplatform.h"

#include "win/shell/platform.h"

namespace {

void ReportToPlatform() {
  // Without a platform object the report is dropped.
  if (TPlatform* platform = TPlatform::GetInstance()) platform->OnOutOfVideoMemory();
}

TSoundManager* gSoundManager = nullptr;
HANDLE gSoundWindow = nullptr;
TSoundOutOfVideoMemoryHandler gOutOfVideoMemory = &ReportToPlatform;

}  // namespace

TSoundManager* GetSoundManager() { return gSoundManager; }
void SetSoundManager(TSoundManager* manager) { gSoundManager = manager; }

HANDLE GetSoundWindow() { return gSoundWindow; }
void SetSoundWindow(HANDLE window) { gSoundWindow = window; }

void SetSoundOutOfVideoMemoryHandler(TSoundOutOfVideoMemoryHandler handler) {
  // Null becomes the default here, so NotifySoundOutOfVideoMemory can call unchecked.
  gOutOfVideoMemory = handler ? handler : &ReportToPlatform;
}

void NotifySoundOutOfVideoMemory() {
  gOutOfVideoMemory();
}
