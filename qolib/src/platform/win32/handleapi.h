// Stand-in: kernel handles, waits and the thread's last error.
// HANDLE values are opaque keys into a process-wide handle table; a closed or unknown
// handle is reported as ERROR_INVALID_HANDLE, never dereferenced.
#pragma once

#include "platform/win32/windef.h"

// Closes one handle; the object goes when its last handle is closed.
BOOL CloseHandle(HANDLE handle);
// Waits up to ms milliseconds (INFINITE: no limit) for the object to be signalled
// (a mutex: acquired). WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);

DWORD GetLastError();
void SetLastError(DWORD code);
