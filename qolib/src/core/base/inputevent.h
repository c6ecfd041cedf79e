// TInputEvent: one input event of the engine, as the event poll produces it and the window
// manager routes it. The editor canvas builds the same record from its own mouse handlers.
#pragma once

#include "core/base/qotypes.h"

// Event types. 16 is never produced by the poll.
enum : u32 {
  kEventIdle = 1,            // no message was waiting
  kEventNone = 2,            // a message was handled but gives no event
  kEventCloseRequest = 3,    // the window's close box
  kEventQuit = 4,            // the thread's quit message, or the host window is gone
  kEventMouseDown = 5,       // left button down
  kEventMouseButton = 6,     // other buttons and the wheel (codes below)
  kEventMouseUp = 7,         // left button up
  kEventMouseMove = 8,
  kEventMouseLeave = 9,
  kEventMouseHover = 10,
  kEventKeyDown = 11,
  kEventKeyUp = 12,
  kEventChar = 13,           // 8-bit character
  kEventUnicodeChar = 14,    // code point, surrogate pairs joined
  kEventRedraw = 15,
  kEventDisplayChanged = 17,  // the display was created or re-created
  kEventActivate = 18,       // code 1 when now active or visible
  kEventToggleFullScreen = 19,  // code: full screen now; modifiers: full screen requested
};

// Codes of kEventMouseButton.
enum : u32 {
  kMouseRightUp = 0,
  kMouseRightDown = 1,
  kMouseMiddleUp = 2,
  kMouseMiddleDown = 3,
  kMouseExtra1Down = 4,
  kMouseExtra2Down = 5,
  kMouseWheelAway = 6,
  kMouseWheelToward = 7,
};

// Modifier bits: mouse events carry Shift and Ctrl; key events also Alt and the extended key.
enum : u32 {
  kModShift = 1,
  kModCtrl = 2,
  kModAlt = 4,
  kModExtended = 8,
};

// Engine key codes for keys outside ASCII, sign-extended; a key handler that takes a byte
// sees their low bytes (0x80 to 0x86, 0xFF).
enum : i32 {
  kKeyUp = -128,
  kKeyDown = -127,
  kKeyLeft = -126,
  kKeyRight = -125,
  kKeyInsert = -124,
  kKeyPageUp = -123,
  kKeyPageDown = -122,
  kKeyDelete = -1,
};

struct TInputEvent {
  u32 mType = 0;
  u32 mCode = 0;
  i32 mX = 0;
  i32 mY = 0;
  u32 mModifiers = 0;

  void Set(u32 type, i16 x, i16 y, u32 code, u32 modifiers) {
    mType = type;
    mCode = code;
    mX = x;
    mY = y;
    mModifiers = modifiers;
  }
};
static_assert(sizeof(TInputEvent) == 20, "five 32-bit fields");
