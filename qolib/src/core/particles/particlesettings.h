// The engine settings the particle system reads ("lpsonescript", "animatedparticles",
// "brokenindexedverts"): the engine's settings store, or a reader a test installs.
#pragma once

#include "core/base/tstr.h"

typedef TStr (*TParticleSettingReader)(TStr name, TStr defaultValue);

// null restores the engine's settings store.
void SetParticleSettingReader(TParticleSettingReader reader);
TStr GetParticleSetting(const TStr& name, const TStr& defaultValue);
// On when the text converts to a non-zero integer; absent or empty is off.
bool IsParticleSettingEnabled(const TStr& name);
