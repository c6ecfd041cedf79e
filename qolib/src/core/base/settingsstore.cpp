/*
 * Looks up settings by name in one map; switches are read through the same lookup.
 */
#include "core/base/settingsstore.h"

TSettingsMap gSettings;

TStr GetSetting(TStr name, TStr defaultValue) {
  auto it = gSettings.find(name);
  return it == gSettings.end() ? defaultValue : it->second;
}

bool IsEnabled(TStr name) { return GetSetting(name, TStr()).ToInt() != 0; }
