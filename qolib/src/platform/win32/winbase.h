// Stand-in: global memory blocks (what the clipboard exchanges), our own declarations.
// Handles are keys into a table, never dereferenced: an unknown or freed handle is
// reported as ERROR_INVALID_HANDLE.
#pragma once

#include <cstddef>

#include "platform/win32/wintypes.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Null (ERROR_NOT_ENOUGH_MEMORY) when the block cannot be had. Blocks always start
// zeroed.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// The block's bytes, counting the lock; null for an unknown handle.
LPVOID GlobalLock(HGLOBAL memory);
// FALSE once the lock count is back to 0 (last error ERROR_SUCCESS), as Win32 reports.
BOOL GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
// Null on success, the handle on failure.
HGLOBAL GlobalFree(HGLOBAL memory);
