/*
 * Derives the names from the executable path by plain text edits: "C:\GAMES\A.EXE" becomes
 * "cgamesa.exe". Backslashes must go, since a mutex name allows none after its "Global\" prefix.
 */
#include "win/shell/instancename.h"

#include <initializer_list>

TStr MakeInstanceName(const TStr& shortExePath) {
  TStr name = shortExePath;
  name.ToLower();
  for (const char* separator : {"\\", "/", ":"}) name.Replace(separator, "", kStrReplaceAll);
  return name;
}

TStr MakeInstanceMutexName(const TStr& instanceName) { return TStr("Global\\") + instanceName + "_MUTEX"; }

TStr MakeWindowClassName(const TStr& instanceName) { return instanceName + "_WNDCLASS"; }
