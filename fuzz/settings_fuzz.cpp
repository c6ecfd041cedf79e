// The settings file: a document applied to the settings store, then read back.
#include "core/files/txmlnode.h"
#include "fuzzsupport.h"
#include "win/shell/settings.h"

// Parses the input as XML, applies it to the global settings store and looks up every key that
// ends up there, as text and as a switch.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({"<settings><vsync>1</vsync><legacylinewrap>1</legacylinewrap><motd>He said \"hi\"</motd></settings>",
              "<settings><memorymax>5000</memorymax><encryptionkey>c2VjcmV0=</encryptionkey></settings>"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TXmlNode root;
  root.LoadBuffer(reinterpret_cast<const char*>(data), static_cast<i32>(size));
  ApplySettingsDocument(root);
  for (const auto& setting : gSettings) {
    GetSetting(setting.first, TStr());
    IsEnabled(setting.first);
  }
  // The store is global and outlives the call, so entries left here would leak into the next
  // input's run.
  gSettings.clear();
  return 0;
}
