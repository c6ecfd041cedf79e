// Seams through which the file layer reaches the platform facade's services without
// depending on it: the settings store, and the start-up hook that registers built-in
// memory files. The platform installs both; until then settings read as their default.
#pragma once

#include "core/base/tstr.h"

// Returns the setting's text, or defaultValue when the setting is absent.
typedef TStr (*TFileSettingReader)(const TStr& name, const TStr& defaultValue);

void SetFileSettingReader(TFileSettingReader reader);  // null: every setting absent
TStr GetFileSetting(const TStr& name, const TStr& defaultValue);
// The setting read as a base-10 integer is not 0 (absent or empty: false).
bool IsFileSettingEnabled(const TStr& name);

// Called first by InitFileSystem (the platform registers its system cursor image).
typedef void (*TFileSystemStartHook)();
void SetFileSystemStartHook(TFileSystemStartHook hook);
void RunFileSystemStartHook();
