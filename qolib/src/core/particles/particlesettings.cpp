#include "core/particles/particlesettings.h"

namespace {
TParticleSettingReader gReader = nullptr;
}

void SetParticleSettingReader(TParticleSettingReader reader) { gReader = reader; }

TStr GetParticleSetting(const TStr& name, const TStr& defaultValue) {
  return gReader ? gReader(name, defaultValue) : defaultValue;
}

bool IsParticleSettingEnabled(const TStr& name) {
  return GetParticleSetting(name, TStr("")).ToInt() != 0;
}
