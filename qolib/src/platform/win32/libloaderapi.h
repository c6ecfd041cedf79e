// Stand-in: loading libraries, our own declarations, over dlopen and dlsym. A library is
// always loaded by its absolute path: a name without a leading "/" is taken relative to
// the executable's folder (never the library search path, never the current folder),
// and may not climb out of it with "..". "\" separates folders as "/" does, and a
// trailing ".dll" (any case) is read as ".so".
#pragma once

#include "platform/win32/wintypes.h"

typedef HINSTANCE HMODULE;
typedef void (*FARPROC)();

// Null on failure: ERROR_MOD_NOT_FOUND (missing, not loadable or not allowed).
HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
// Null (ERROR_PROC_NOT_FOUND) when the library has no such export.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
