/*
 * Writes settings and carries out what follows from a write. SetSetting is the single path: it
 * updates gSettings, then the debug lock, then informs the platform if one exists. The debug lock
 * stores its own result through SetSetting, so one write can cause a second, nested one.
 * ApplySettingsDocument feeds a whole document through the same path.
 */
#include "win/shell/settings.h"

#include "core/base/tcipher.h"
#include "core/files/txmlnode.h"
#include "win/shell/platform.h"
#include "win/shell/settingnames.h"

const char* const kEngineSettingNames[kEngineSettingCount] = {
    kSettingCheatMode,         kSettingComputerId,        kSettingVostral,
    kSettingBuildTag,          kSettingGameName,          kSettingPublisher,
    kSettingVersion,           kSettingEncryptionKey,     kSettingHiscoreLocal,
    kSettingHiscoreAnon,       kSettingFlashMajorVersion, kSettingHitTestChildren,
    kSettingFixButtonMask,     kSettingAnimatedParticles, kSettingVSync,
    kSettingMonitorFrequency,  kSettingTextSpriteRender,  kSettingUtf8Mode,
    kSettingAutoMergeMask,     kSettingOverlayMouse,      kSettingVerboseDebug,
    kSettingQoGameHandle,      kSettingQoGameModeName,    kSettingQoGameMedalName,
    kSettingFpuPrecision,      kSettingKeepOggUncompressed, kSettingSoftwareTextureCulling,
    kSettingLargeVramUsage,
};

namespace {

// "cheatmode" from the code deciphered with the key against the machine. The lookups
// create absent names, as the lock always has.
void RecomputeDebugLock() {
  const TStr code = gSettings["cheatcode"];
  const TStr key = gSettings[kSettingEncryptionKey];
  // Until both are present cheat mode keeps its value, so the code and the key may be written in
  // either order.
  if (code.IsEmpty() || key.IsEmpty()) return;
  TCipher cipher(key);
  const TStr deciphered = cipher.DecryptString(code);
  // Read at this moment: a write to the machine identifier alone does not recompute the lock.
  const TStr machine = gSettings[kSettingComputerId];
  // A code that does not decipher is no match, even for an empty machine identifier.
  const bool unlocked = !deciphered.IsEmpty() && deciphered == machine;
  // The nested call ends there, because this name is not one that triggers the lock.
  SetSetting(kSettingCheatMode, unlocked ? "1" : "0");
}

}  // namespace

void SetSetting(TStr name, TStr value) {
  // Stored before the side effects, because RecomputeDebugLock reads the code and the key back
  // from gSettings.
  gSettings[name] = value;
  if (name == TStr(kSettingEncryptionKey) || name == TStr("cheatcode")) RecomputeDebugLock();
  // The name alone decides: even the value "0" turns it on.
  if (name == TStr("legacylinewrap")) gLegacyLineWrap = 1;
  if (TPlatform* platform = TPlatform::GetInstance()) platform->OnSettingChanged(name, value);
}

void ApplySettingsDocument(const TXmlNode& root) {
  const TXmlNode* settings = root.FindChild("settings");
  // A document without this element changes nothing.
  if (!settings) return;
  for (i32 i = 0; i < settings->GetChildCount(); ++i) {
    const TXmlNode* child = settings->GetChild(i);
    // When a name occurs twice, the later element wins, and its side effects run both times.
    SetSetting(child->GetName(), child->GetText());
  }
}
