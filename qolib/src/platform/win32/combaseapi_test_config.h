// Test configuration of the GUID stand-in (combaseapi.h). Not for engine code.
#pragma once

#include "platform/win32/windef.h"

// Makes the next n CoCreateGuid calls fail with E_FAIL.
void QoGuidFailNextCreates(int n);

// Replaces the random source: the hook fills size bytes and returns false to fail.
// Null restores the kernel's generator.
typedef bool (*TQoRandomBytesHook)(void* out, unsigned size);
void QoGuidSetRandomHook(TQoRandomBytesHook hook);
