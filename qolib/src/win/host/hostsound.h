// The master volume that the game state and the host link silence: the volume of group -1
// of the platform's sound manager.
#pragma once

#include "core/base/qotypes.h"

// False without a platform or sound manager (out is left alone then).
bool GetMasterVolume(f32* out);
// Nothing without a platform or sound manager.
void SetMasterVolume(f32 volume);
