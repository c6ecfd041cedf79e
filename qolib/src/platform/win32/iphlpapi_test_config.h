// Test configuration of the adapter-list stand-in (iphlpapi.h). Not for engine code.
#pragma once

#include "platform/win32/windef.h"

// Folder read in place of /sys/class/net: one sub-folder per interface holding the
// files "address" (aa:bb:cc:dd:ee:ff), "type" (772 = loopback) and "ifindex", and a
// "device" entry for a physical adapter. Null restores the real folder.
void QoAdaptersSetRoot(const char* folder);

// Makes the next n GetAdaptersInfo calls fail with the given error.
void QoAdaptersFailNextCalls(int n, DWORD error);
