// Posting input as the system does, shared by the headless injection (tests) and the SDL
// backend: each call updates the mouse or key state and posts the message a real system
// would post, with the same parameters. Not for engine code.
#pragma once

#include "platform/win32/winuser.h"

enum class TQoMouseButtonKind { kLeft, kRight, kMiddle, kX1, kX2 };

// Client coordinates of the window (the capture holder gets it instead when there is one).
void QoPostMouseMove(HWND window, int x, int y);
void QoPostMouseButton(HWND window, TQoMouseButtonKind button, bool down, int x, int y);
void QoPostWheel(HWND window, int delta, int x, int y);
void QoPostMouseLeave(HWND window);
// `characters`: TranslateMessage makes WM_CHAR from the key code by layout; otherwise only
// control characters (the backend posts typed text itself with QoPostChar).
void QoPostKey(HWND window, int virtualKey, bool down, bool extended, bool characters);
void QoPostChar(HWND window, char32_t codePoint);
void QoPostCharUnit(HWND window, char16_t unit);
// The user switched programs: window is the new foreground window, null for another
// program. Crossing between this process and another one sends WM_ACTIVATEAPP to every
// top-level window of the process.
void QoPostForeground(HWND window);
// Sent-style system notices (delivered during the window thread's next peek).
void QoPostSystemCommand(HWND window, UINT command);
