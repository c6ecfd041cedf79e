/*
 * Turns virtual-key codes into engine codes through one switch and a range check for keypad
 * digits. Shift is not looked at, so VK_OEM_1 gives ';' whether or not it is held.
 */
#include "win/shell/keytranslate.h"

#include "core/base/inputevent.h"
#include "platform/win32/winuser.h"

i32 TranslateKey(u32 virtualKey) {
  switch (virtualKey) {
    case VK_UP: return kKeyUp;
    case VK_DOWN: return kKeyDown;
    case VK_LEFT: return kKeyLeft;
    case VK_RIGHT: return kKeyRight;
    case VK_INSERT: return kKeyInsert;
    case VK_PRIOR: return kKeyPageUp;
    case VK_NEXT: return kKeyPageDown;
    case VK_DELETE: return kKeyDelete;
    case VK_MULTIPLY: return '*';
    case VK_ADD:
    case VK_OEM_PLUS: return '+';
    case VK_SEPARATOR: return 10;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: return '-';
    case VK_DECIMAL:
    case VK_OEM_PERIOD: return '.';
    case VK_DIVIDE:
    case VK_OEM_2: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: break;
  }
  // The keypad codes are consecutive, so VK_NUMPAD7 gives '0' + 7 = '7'. Letters and top-row
  // digits fall through, as their codes already equal 'A' to 'Z' and '0' to '9'.
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) return static_cast<i32>('0' + (virtualKey - VK_NUMPAD0));
  return static_cast<i32>(virtualKey);
}
