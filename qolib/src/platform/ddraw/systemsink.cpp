/*
 * Passes finished frames to the system backend as 32-bit pixels, converting other formats into a
 * member buffer under the mutex, and reports a window's client area in screen coordinates.
 */
#include "platform/ddraw/systemsink.h"

#include "platform/ddraw/pixelformat.h"
#include "platform/win32/winbackend.h"
#include "platform/win32/winuser.h"

void TQoSystemSink::Present(const void* pixels, LONG pitch, const DDPIXELFORMAT& format, DWORD width,
                            DWORD height, const RECT&) {
  TQoPixelLayout layout(format);
  if (!layout.IsValid() || !pixels || width == 0 || height == 0) return;
  // The backend counts pitch in pixels: 2560 bytes become 640. A pitch that is not a multiple of 4
  // takes the converting path.
  if (layout.IsArgb32() && pitch % 4 == 0) {
    QoWin32Backend()->Present(static_cast<const uint32_t*>(pixels), int(pitch / 4), int(width), int(height));
    return;
  }
  std::lock_guard<std::mutex> lock(mMutex);
  mConverted.resize(size_t(width) * height);
  const uint8_t* base = static_cast<const uint8_t*>(pixels);
  for (DWORD y = 0; y < height; ++y)
    layout.UnpackRow(base + size_t(y) * size_t(pitch), &mConverted[size_t(y) * width], int(width));
  // Still under the mutex, so another Present cannot resize or overwrite the buffer during this
  // call.
  QoWin32Backend()->Present(mConverted.data(), int(width), int(width), int(height));
}

bool TQoSystemSink::GetClientRect(HWND window, RECT* out) {
  RECT client{};
  POINT origin{0, 0};
  if (!out || !::GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return false;
  *out = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  return true;
}

TQoSystemSink* QoSystemSink() {
  static TQoSystemSink* sink = new TQoSystemSink;  // never destroyed: the cursor thread may present late
  return sink;
}
