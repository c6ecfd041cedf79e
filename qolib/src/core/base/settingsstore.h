// The settings store: setting name -> text value, for the whole process (before, during
// and after the platform). It sits at the bottom of the engine so that every area reads
// a setting where its effect happens; writing with side effects is SetSetting
// (win/shell/settings.h). GUI thread only; no lock.
#pragma once

#include <map>

#include "core/base/tstr.h"

typedef std::map<TStr, TStr> TSettingsMap;

extern TSettingsMap gSettings;

// The stored value (even when empty), or defaultValue when the name is absent; never
// inserts.
TStr GetSetting(TStr name, TStr defaultValue);
// The setting read as a base-10 integer is not 0: "1", "2" and "-1" are on; "0", "",
// "yes" and "true" are off.
bool IsEnabled(TStr name);
