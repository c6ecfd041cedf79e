// The engine settings the particle system reads ("lpsonescript", "animatedparticles",
// "brokenindexedverts"), through a reader the platform installs.
#pragma once

#include "core/base/tstr.h"

typedef TStr (*TParticleSettingReader)(TStr name, TStr defaultValue);

// null restores the default, which knows no setting.
void SetParticleSettingReader(TParticleSettingReader reader);
TStr GetParticleSetting(const TStr& name, const TStr& defaultValue);
// On when the text converts to a non-zero integer; absent or empty is off.
bool IsParticleSettingEnabled(const TStr& name);
