// Writing settings: the store itself (gSettings, GetSetting, IsEnabled) lives in
// core/base/settingsstore.h; here are the writes with their side effects.
#pragma once

#include "core/base/settingsstore.h"
#include "core/text/textsettings.h"

// Stores the value, then applies the name's side effects: the debug lock for
// "encryptionkey" and "cheatcode", "legacylinewrap" (gLegacyLineWrap, never cleared), and
// while a platform exists its reaction to "memorymax", "vsync" and "viewportscale".
void SetSetting(TStr name, TStr value);
class TXmlNode;
// Applies a settings document: for each child element of its "settings" element, in
// document order, SetSetting(the element's name, its text).
void ApplySettingsDocument(const TXmlNode& root);

