// Stand-in internals: the open devices, for the test hooks that reach all of them.
#pragma once

class TDsDevice;

void QoDsRegisterDevice(TDsDevice* device);
void QoDsUnregisterDevice(TDsDevice* device);
