// The engine window's procedure and what the event poll shares with it.
#pragma once

#include "core/base/tstr.h"
#include "platform/win32/wintypes.h"

class TPlatformData;

// The window procedure of the engine window class; word 0 holds the TPlatform pointer.
LRESULT EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The wide or ANSI default procedure, as the platform's UTF-8 mode selects.
LRESULT DefaultWindowProc(const TPlatformData* data, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Brings the top-level window of that class to the foreground and shows it normally;
// false when there is none.
bool RaiseWindowOfClass(const TStr& windowClassName);
