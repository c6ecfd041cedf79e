#include "win/shell/testharness.h"

#include "platform/win32/libloaderapi.h"
#include "platform/win32/winuser.h"
#include "win/shell/processfolders.h"

namespace {

HWND gHarnessWindow = nullptr;

}  // namespace

bool LoadTestHarness(const char** commandLine) {
  gHarnessWindow = nullptr;
  const TStr folder = FolderOfPath(GetExecutablePath());
  if (folder.IsEmpty()) return false;
  HMODULE library = LoadLibraryA((folder + "qoHarness.so").CStr());
  if (!library) return false;
  auto hook = reinterpret_cast<TTestHookFunction>(GetProcAddress(library, "TestHook"));
  if (!hook) {
    FreeLibrary(library);
    return false;
  }
  // The library stays loaded: its window and the command line it gave may live in it.
  gHarnessWindow = hook(commandLine);
  return true;
}

void NotifyTestHarness() {
  if (gHarnessWindow) PostMessageA(gHarnessWindow, WM_QUIT, 0, 0);
}
