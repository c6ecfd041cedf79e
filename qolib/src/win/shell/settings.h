// The settings store: setting name -> text value, for the whole process (before, during
// and after the platform). GUI thread only; no lock.
#pragma once

#include <map>

#include "core/base/tstr.h"

typedef std::map<TStr, TStr> TSettingsMap;

extern TSettingsMap gSettings;
// Legacy line wrapping for the text drawing: set by writing "legacylinewrap", never cleared.
extern u8 gLegacyLineWrap;

// Stores the value, then applies the name's side effects: the debug lock for
// "encryptionkey" and "cheatcode", "legacylinewrap", and while a platform exists its
// reaction to "memorymax", "vsync" and "viewportscale".
void SetSetting(TStr name, TStr value);
class TXmlNode;
// Applies a settings document: for each child element of its "settings" element, in
// document order, SetSetting(the element's name, its text).
void ApplySettingsDocument(const TXmlNode& root);

// The stored value (even when empty), or defaultValue when the name is absent; never
// inserts.
TStr GetSetting(TStr name, TStr defaultValue);
// The setting read as a base-10 integer is not 0: "1", "2" and "-1" are on; "0", "",
// "yes" and "true" are off.
bool IsEnabled(TStr name);
