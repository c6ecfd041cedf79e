// Text on the desktop clipboard, for the platform and for widgets that paste without one.
#pragma once

#include "core/base/tstr.h"
#include "platform/win32/wintypes.h"

// Empty unless 8-bit text is there; with unicode, the UTF-16 text (when there) as UTF-8.
TStr ReadClipboardText(HWND owner, bool unicode);
// The bytes with their terminator as 8-bit text; false when the clipboard cannot be opened
// or the memory not allocated.
bool WriteClipboardText(HWND owner, const TStr& text);
