// Test configuration of GetVersionEx (sysinfoapi.h). Not for engine code.
#pragma once

#include "platform/win32/windef.h"

struct TQoWindowsVersion {
  DWORD major = 6;
  DWORD minor = 1;
  DWORD build = 7601;
  const char* servicePack = "Service Pack 1";
  WORD servicePackMajor = 1;
  WORD servicePackMinor = 0;
  bool fail = false;  // GetVersionEx returns FALSE
};

void QoVersionSet(const TQoWindowsVersion& version);
TQoWindowsVersion QoVersionGet();
void QoVersionReset();  // the defaults above
