/*
 * Reads options out of the game's command line. The value parsers share OptionTail, which yields
 * everything behind an option's first occurrence, and each then cuts its own value from that tail.
 * ApplyOptionSettings goes further and stores the pairs it finds as settings.
 */
#include "win/shell/commandline.h"

#include "win/shell/settings.h"

namespace {

i32 HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text up to the first space (all of it when there is none).
TStr FirstWord(const TStr& text) {
  const i32 space = text.FindChar(' ');
  return space < 0 ? text : text.Substr(0, space);
}

}  // namespace

bool HasOption(const TStr& commandLine, const char* option) { return commandLine.Find(option) >= 0; }

// An absent option leaves tail untouched, so the parsers built on this leave their output as it
// was when they return false.
bool OptionTail(const TStr& commandLine, const char* option, TStr* tail) {
  const i32 at = commandLine.Find(option);
  if (at < 0) return false;
  *tail = commandLine.Substr(at + TStr(option).Length());
  return true;
}

uintptr_t ParseWindowOption(const TStr& commandLine) {
  TStr tail;
  if (!OptionTail(commandLine, "-wnd=", &tail)) return 0;
  uintptr_t handle = 0;
  // Digits beyond the width of a handle would only wrap; a handle that long is no window.
  constexpr i32 kMaxDigits = static_cast<i32>(sizeof(uintptr_t) * 2);
  for (i32 i = 0; i < tail.Length(); ++i) {
    const i32 digit = HexDigit(tail.CharAt(i));
    if (digit < 0) break;
    // Tested after the digit check: with 8-byte handles, 16 digits and a space are accepted, while
    // a 17th digit gives 0.
    if (i >= kMaxDigits) return 0;
    // "1aF" builds up as 1, 26, 431.
    handle = handle * 16 + static_cast<uintptr_t>(digit);
  }
  return handle;
}

bool ParseWorkingFolderOption(const TStr& commandLine, TStr* folder) {
  TStr tail;
  if (!OptionTail(commandLine, "-wd=", &tail)) return false;
  if (tail.CharAt(0) == '"') {
    // For the tail "a b" with its quotes, close is 4 and the 3 characters from index 1 are taken.
    const i32 close = tail.FindChar('"', 0, 1);
    *folder = close < 0 ? tail.Substr(1) : tail.Substr(1, close - 1);
  } else {
    *folder = FirstWord(tail);
  }
  return true;
}

bool ParseCheatOption(const TStr& commandLine, TStr* code) {
  TStr tail;
  // With "--cheat=abc x" the tail is "=abc x"; its first character is dropped whatever it is,
  // leaving "abc".
  if (!OptionTail(commandLine, "--cheat", &tail)) return false;
  *code = FirstWord(tail.Substr(1));
  return true;
}

bool ParseHostOption(const TStr& commandLine, TStr* program) {
  TStr tail;
  if (!OptionTail(commandLine, "-host=", &tail)) return false;
  *program = FirstWord(tail);
  return true;
}

void ApplyOptionSettings(const TStr& commandLine) {
  TStr text;
  if (!OptionTail(commandLine, "options=", &text)) return;
  // "a=1&b=2 c=3" sets a to 1, b to 2 and c to 3, one pair per turn.
  while (!text.IsEmpty() && text.CharAt(0) != ' ') {
    const i32 equals = text.FindChar('=');
    if (equals < 0) break;
    const TStr key = text.Substr(0, equals);
    const TStr rest = text.Substr(equals + 1);
    i32 end = rest.FindChar('&');
    if (end < 0) end = rest.FindChar(' ');
    if (end < 0) {
      SetSetting(key, rest);
      break;
    }
    SetSetting(key, rest.Substr(0, end));
    text = rest.Substr(end + 1);
  }
}

bool IsHostWindowCommandLine(const TStr& commandLine) { return HasOption(commandLine, "-pq="); }
