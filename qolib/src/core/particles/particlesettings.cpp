#include "core/particles/particlesettings.h"

#include "win/shell/settings.h"

namespace {
// The engine's settings store unless a test installs its own reader.
TParticleSettingReader gReader = &GetSetting;
}

void SetParticleSettingReader(TParticleSettingReader reader) { gReader = reader ? reader : &GetSetting; }

TStr GetParticleSetting(const TStr& name, const TStr& defaultValue) {
  return gReader(name, defaultValue);
}

bool IsParticleSettingEnabled(const TStr& name) {
  return GetParticleSetting(name, TStr("")).ToInt() != 0;
}
