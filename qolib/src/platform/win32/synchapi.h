// Stand-in: Win32 mutexes. Recursive for the owning thread, with timed waits. A second
// CreateMutexA of a name opens the same mutex and sets ERROR_ALREADY_EXISTS. Wait and
// close through handleapi.h.
//
// Named mutexes are process-local, except names that begin with "Global\\": those are
// shared between processes (the single-instance mutex) through flock on files in the
// folder $QO_LOCK_DIR (else $XDG_RUNTIME_DIR, else /tmp), so that parallel test
// processes can each use their own folder. Across processes, existence and ownership
// are shared; a mutex left held by a process that ended is free again (not reported as
// abandoned).
#pragma once

#include "platform/win32/handleapi.h"
#include "platform/win32/windef.h"

typedef void* LPSECURITY_ATTRIBUTES;  // ignored
#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u

// Creates (or opens, when the name exists) a mutex; initialOwner takes it for the
// calling thread when newly created. name may be null (unnamed). Null handle on failure.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
// Opens an existing named mutex (a "Global\\" one also when only another process has it);
// null with ERROR_FILE_NOT_FOUND when none.
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
// Releases one hold; FALSE with ERROR_NOT_OWNER when the caller does not own it.
BOOL ReleaseMutex(HANDLE mutex);
