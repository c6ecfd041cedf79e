// Stand-in: GetTickCount and GetVersionEx. GetVersionEx reports the configured Windows version (default 6.1.7601,
// "Service Pack 1"); configure it through sysinfoapi_test_config.h.
#pragma once

#include "platform/win32/windef.h"

#define VER_PLATFORM_WIN32_NT 2u
#define VER_NT_WORKSTATION 1u

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef OSVERSIONINFOEXA OSVERSIONINFOEX;

// Fills the structure; dwOSVersionInfoSize must be sizeof(OSVERSIONINFOA) or
// sizeof(OSVERSIONINFOEXA), else FALSE with ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
inline BOOL GetVersionEx(LPOSVERSIONINFOA info) { return GetVersionExA(info); }
inline BOOL GetVersionEx(OSVERSIONINFOEXA* info) {
  return GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(info));
}

// Milliseconds of the system's tick counter, wrapping modulo 2^32. It reads the clock that
// timeGetTime reads, so a test's manual time drives both.
DWORD GetTickCount();
