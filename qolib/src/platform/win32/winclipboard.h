// Stand-in: the clipboard, our own declarations. One clipboard for the process, holding
// 8-bit text (UTF-8, the stand-in's ANSI code page) and UTF-16 text; either format is
// offered in the other as well, converted. The window backend may mirror it to the
// system's clipboard. Data goes in and out as global memory (winbase.h).
#pragma once

#include "platform/win32/wintypes.h"

#define CF_TEXT 1u
#define CF_UNICODETEXT 13u

// Fails while another thread has it open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Only while open; makes the opener the owner, which may then set data.
BOOL EmptyClipboard();
// Takes over the memory (freed when replaced or emptied); null on failure (not open,
// not emptied by this opener, an unknown format, or a block without a terminator).
HANDLE SetClipboardData(UINT format, HANDLE memory);
// Memory that stays the clipboard's; null when not open or the format is not there.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
