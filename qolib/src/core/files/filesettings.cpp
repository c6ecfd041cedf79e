/*
 * Holds the two installed callbacks as plain pointers and calls through them, with a harmless
 * result while none is set.
 */
#include "core/files/filesettings.h"

#include <cstdlib>

static TFileSettingReader sReader = nullptr;
static TFileSystemStartHook sStartHook = nullptr;

void SetFileSettingReader(TFileSettingReader reader) { sReader = reader; }

TStr GetFileSetting(const TStr& name, const TStr& defaultValue) {
  return sReader ? sReader(name, defaultValue) : defaultValue;
}

bool IsFileSettingEnabled(const TStr& name) {
  // Text that does not start with a number, such as "yes", reads as 0 and so as off.
  return atoi(GetFileSetting(name, TStr()).CStr()) != 0;
}

void SetFileSystemStartHook(TFileSystemStartHook hook) { sStartHook = hook; }

void RunFileSystemStartHook() {
  if (sStartHook) sStartHook();
}
