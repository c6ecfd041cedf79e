// Test configuration of the mutex stand-in (synchapi.h). Not for engine code.
#pragma once

// Named mutexes currently registered (their last handle not yet closed).
int QoMutexGetNamedCount();
// Makes the next n CreateMutexA calls fail (null, ERROR_NOT_ENOUGH_MEMORY).
void QoMutexFailNextCreates(int n);
