// Stand-in: CoCreateGuid. Random (version 4) GUIDs from the kernel's generator;
// configure it through combaseapi_test_config.h.
#pragma once

#include "platform/win32/windef.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003u)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005u)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

// S_OK and a fresh GUID; E_POINTER for null; E_FAIL when no random bytes are available
// (the GUID is then left unchanged).
HRESULT CoCreateGuid(GUID* guid);
