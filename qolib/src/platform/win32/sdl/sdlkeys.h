// SDL scancodes to virtual-key codes, with the extended-key flag of the key data.
#pragma once

#include <SDL.h>

struct TQoSdlKey {
  int virtualKey = 0;  // 0: a key the system has no code for
  bool extended = false;
};
TQoSdlKey QoSdlKeyOf(SDL_Scancode scancode);
