// Stand-in: the process's module file name, its current and system folders, short path
// names and process exit. Test configuration: processapi_test_config.h.
//
// Buffer calls follow the Win32 rules: a result that fits is copied with its NUL and its
// length (without the NUL) returned; otherwise the size needed (with the NUL) is returned
// and nothing written, except GetModuleFileNameA, which truncates as Windows does.
#pragma once

#include "platform/win32/windef.h"

// Identical to the window stand-in's declaration (a repeated typedef is allowed).
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

// The executable's path (/proc/self/exe, or the test's path). The module is ignored:
// the engine is linked statically, so every module is the executable. When the path does
// not fit, size - 1 bytes and a NUL are written and size is returned with
// ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);

DWORD GetCurrentDirectoryA(DWORD size, LPSTR out);
BOOL SetCurrentDirectoryA(LPCSTR path);

// The folder of the system's shared libraries ("/usr/lib").
UINT GetSystemDirectoryA(LPSTR out, UINT size);

// Linux has no 8.3 names: the short form is the path itself. 0 with
// ERROR_FILE_NOT_FOUND when nothing exists at the path.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR out, DWORD size);

// Ends the process at once with that exit code: standard streams are flushed, but no
// destructors or exit handlers run (the process may be half built).
[[noreturn]] void ExitProcess(UINT code);
