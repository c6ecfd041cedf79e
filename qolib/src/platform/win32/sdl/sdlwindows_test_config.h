// Test configuration of the SDL window backend (sdlwindows.h). Not for engine code.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "platform/win32/wintypes.h"

// The SDL window that shows a window; null when none.
SDL_Window* QoSdlWindowOf(HWND window);
// The pixels last drawn in the SDL window (0x00RRGGBB, read back from the renderer or
// the window surface); false when nothing was drawn.
bool QoSdlReadPixels(HWND window, std::vector<uint32_t>* pixels, int* width, int* height);
// Frames drawn into SDL windows so far.
int QoSdlFramesDrawn();
