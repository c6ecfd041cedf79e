// Test configuration of the ring log (log.h). Not for engine code.
#pragma once

#include "core/base/qotypes.h"

u32 QoLogGetWritePos();
void QoLogSetWritePos(u32 pos);
// Resets the tracked-memory counters and the budget to 0.
void QoMemoryResetCounters();
