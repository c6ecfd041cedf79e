// Stand-in: GetTickCount, and GetVersionEx with a configurable answer.
#include "platform/win32/sysinfoapi.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/win32/handleapi.h"
#include "platform/win32/sysinfoapi_test_config.h"
#include "platform/win32/timeapi.h"

namespace {

// Held by queries and setters alike, so a reader never sees fields from two different
// configurations.
std::mutex gMutex;
TQoWindowsVersion gVersion;
std::string gServicePack = "Service Pack 1";  // owns the text of gVersion.servicePack

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  // Both layouts begin with the same members, so the declared size alone tells them apart; the
  // extra fields are written only when the caller declared room for them.
  const bool ex = size == sizeof(OSVERSIONINFOEXA);
  if (!ex && size != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  if (gVersion.fail) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = gVersion.major;
  info->dwMinorVersion = gVersion.minor;
  info->dwBuildNumber = gVersion.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  // Clearing all 128 bytes and copying at most 127 leaves a terminator even when the service pack
  // text is cut.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::strncpy(info->szCSDVersion, gServicePack.c_str(), sizeof info->szCSDVersion - 1);
  if (ex) {
    auto* full = reinterpret_cast<OSVERSIONINFOEXA*>(info);
    full->wServicePackMajor = gVersion.servicePackMajor;
    full->wServicePackMinor = gVersion.servicePackMinor;
    full->wSuiteMask = 0x0100;  // VER_SUITE_SINGLEUSERTS
    full->wProductType = VER_NT_WORKSTATION;
    full->wReserved = 0;
  }
  return TRUE;
}

void QoVersionSet(const TQoWindowsVersion& version) {
  std::lock_guard<std::mutex> lock(gMutex);
  // This copies the caller's pointer too. The two lines below copy the text and redirect the
  // pointer to that copy, so the caller's string need not outlive the call.
  gVersion = version;
  gServicePack = version.servicePack ? version.servicePack : "";
  gVersion.servicePack = gServicePack.c_str();
}

// After a set or reset, the servicePack pointer in the result refers to gServicePack and holds
// only until the next one.
TQoWindowsVersion QoVersionGet() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gVersion;
}

void QoVersionReset() { QoVersionSet(TQoWindowsVersion()); }

DWORD GetTickCount() { return timeGetTime(); }
