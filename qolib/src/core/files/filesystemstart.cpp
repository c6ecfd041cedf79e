/*
 * Holds one start-up hook; a later one replaces it, null disables it.
 */
#include "core/files/filesystemstart.h"

static TFileSystemStartHook sStartHook = nullptr;

void SetFileSystemStartHook(TFileSystemStartHook hook) { sStartHook = hook; }

void RunFileSystemStartHook() {
  if (sStartHook) sStartHook();
}
