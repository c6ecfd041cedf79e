/*
 * Translates a physical SDL key into a Win32 virtual-key code and its extended flag. Runs of keys
 * that are consecutive in both numberings are computed by offset, and the others are looked up in
 * a table. The function keeps no changing state, and a key found in neither way yields code 0,
 * which the SDL backend does not post.
 */
#include "platform/win32/sdl/sdlkeys.h"

#include "platform/win32/wininput.h"

TQoSdlKey QoSdlKeyOf(SDL_Scancode sc) {
  // Letter codes equal their upper-case characters: SDL_SCANCODE_C is 2 past A, so it gives 'A' +
  // 2, which is 'C'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return {int('A' + (sc - SDL_SCANCODE_A)), false};
  // SDL places 0 after 9, while the character '0' comes before '1', so zero needs its own table
  // entry. The same holds for the keypad below.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return {int('1' + (sc - SDL_SCANCODE_1)), false};
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return {VK_F1 + (sc - SDL_SCANCODE_F1), false};
  // NumLock is not looked at: keypad digits give number codes whatever its state.
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return {VK_NUMPAD1 + (sc - SDL_SCANCODE_KP_1), false};
  struct TEntry {
    SDL_Scancode scancode;
    int virtualKey;
    // Separates keys that share a code: the main and keypad Enter are both VK_RETURN, and only the
    // keypad one is extended. Left and right Control and Alt differ in the same way, but the two
    // Shift keys give identical results.
    bool extended;
  };
  static const TEntry kKeys[] = {
      {SDL_SCANCODE_0, '0', false},
      {SDL_SCANCODE_RETURN, VK_RETURN, false},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
      {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
      {SDL_SCANCODE_TAB, VK_TAB, false},
      {SDL_SCANCODE_SPACE, VK_SPACE, false},
      {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
      {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
      {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
      {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
      {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_5, false},
      {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
      {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
      {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
      {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
      {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
      {SDL_SCANCODE_SLASH, VK_OEM_2, false},
      {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
      {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
      {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
      {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
      {SDL_SCANCODE_INSERT, VK_INSERT, true},
      {SDL_SCANCODE_HOME, VK_HOME, true},
      {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
      {SDL_SCANCODE_DELETE, VK_DELETE, true},
      {SDL_SCANCODE_END, VK_END, true},
      {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
      {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
      {SDL_SCANCODE_LEFT, VK_LEFT, true},
      {SDL_SCANCODE_DOWN, VK_DOWN, true},
      {SDL_SCANCODE_UP, VK_UP, true},
      {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
      {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
      {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
      {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
      {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
      {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
      {SDL_SCANCODE_KP_0, VK_NUMPAD0, false},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false},
      {SDL_SCANCODE_LCTRL, VK_CONTROL, false},
      {SDL_SCANCODE_RCTRL, VK_CONTROL, true},
      {SDL_SCANCODE_LSHIFT, VK_SHIFT, false},
      {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},
      {SDL_SCANCODE_LALT, VK_MENU, false},
      {SDL_SCANCODE_RALT, VK_MENU, true},
      {SDL_SCANCODE_LGUI, VK_LWIN, true},
      {SDL_SCANCODE_RGUI, VK_RWIN, true},
      {SDL_SCANCODE_APPLICATION, VK_APPS, true},
  };
  for (const TEntry& e : kKeys)
    if (e.scancode == sc) return {e.virtualKey, e.extended};
  return {};
}
