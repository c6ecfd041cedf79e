/*
 * Answers questions about the running process, its paths and folders, through Linux calls, and
 * reports failures through the thread's last error. Most results leave through CopyOut, which
 * writes everything or nothing, while GetModuleFileNameA cuts a long path. A test's module path is
 * shared state behind a mutex and takes precedence over the real one.
 */
#include "platform/win32/processapi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/win32/handleapi.h"
#include "platform/win32/processapi_test_config.h"

namespace {

std::mutex gModuleMutex;
std::string gModuleOverride;
// Kept apart from the text because an empty override is also an override: it makes
// GetModuleFileNameA fail.
bool gHasModuleOverride = false;

std::string ExecutablePath() {
  {
    std::lock_guard<std::mutex> lock(gModuleMutex);
    if (gHasModuleOverride) return gModuleOverride;
  }
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return std::string();
    // readlink cuts silently and adds no NUL, so a full buffer may hold a partial path and is
    // doubled for another try.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    if (path.size() > (1u << 20)) return std::string();
    path.resize(path.size() * 2);
  }
}

// Copies text with its NUL when it fits: its length; else the size needed.
DWORD CopyOut(const std::string& text, LPSTR out, DWORD size) {
  // "/usr/lib" has 8 characters and needs size 9; with 8, nothing is written and 9 is returned.
  if (!out || text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(text.size() + 1);
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

void QoProcessSetModuleFileName(const char* path) {
  std::lock_guard<std::mutex> lock(gModuleMutex);
  gHasModuleOverride = path != nullptr;
  gModuleOverride = path ? path : "";
}

DWORD GetModuleFileNameA(HMODULE, LPSTR out, DWORD size) {
  const std::string path = ExecutablePath();
  if (path.empty() || !out || size == 0) {
    SetLastError(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() + 1 > size) {
    // With size 4, "/a/bcd" leaves "/a/" and a NUL.
    std::memcpy(out, path.data(), size - 1);
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR out) {
  std::string path(PATH_MAX, '\0');
  if (!getcwd(path.data(), path.size())) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  path.resize(std::strlen(path.c_str()));
  return CopyOut(path, out, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path || chdir(path) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

UINT GetSystemDirectoryA(LPSTR out, UINT size) { return CopyOut("/usr/lib", out, size); }

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR out, DWORD size) {
  struct stat info;
  if (!longPath || stat(longPath, &info) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyOut(longPath, out, size);
}

void ExitProcess(UINT code) {
  // _exit does not flush stdio buffers, so pending output would be lost without this.
  std::fflush(nullptr);
  _exit(static_cast<int>(code));
}
