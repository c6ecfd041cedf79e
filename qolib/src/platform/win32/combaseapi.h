// Stand-in: CoCreateGuid. Random (version 4) GUIDs from the kernel's generator;
// configure it through combaseapi_test_config.h.
#pragma once

#include "platform/win32/wintypes.h"

// S_OK and a fresh GUID; E_POINTER for null; E_FAIL when no random bytes are available
// (the GUID is then left unchanged).
HRESULT CoCreateGuid(GUID* guid);
