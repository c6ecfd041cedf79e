// The headless backend's input: what a test injects, posted as the system would.
#include "platform/win32/winpost.h"
#include "platform/win32/winuser_test_config.h"

void QoInjectMouseMove(HWND window, int x, int y) { QoPostMouseMove(window, x, y); }
void QoInjectMouseButton(HWND window, TQoMouseButton button, bool down, int x, int y) {
  QoPostMouseButton(window, button, down, x, y);
}
void QoInjectWheel(HWND window, int delta, int x, int y) { QoPostWheel(window, delta, x, y); }
void QoInjectMouseLeave(HWND window) { QoPostMouseLeave(window); }
// The last argument is true here but false in the SDL backend, where typed text arrives as
// separate events.
void QoInjectKey(HWND window, int virtualKey, bool down, bool extended) {
  QoPostKey(window, virtualKey, down, extended, true);
}
void QoInjectChar(HWND window, char32_t codePoint) { QoPostChar(window, codePoint); }
// Takes a single UTF-16 unit, so a test can send the halves of a surrogate pair one by one;
// QoInjectChar takes a whole code point.
void QoInjectCharUnit(HWND window, char16_t unit) { QoPostCharUnit(window, unit); }
void QoInjectClose(HWND window) { QoPostSystemCommand(window, SC_CLOSE); }
// Posts the same commands as the SDL backend does for its minimized and restored events.
void QoInjectMinimize(HWND window, bool minimized) {
  QoPostSystemCommand(window, minimized ? SC_MINIMIZE : SC_RESTORE);
}
void QoInjectForeground(HWND window) { QoPostForeground(window); }
