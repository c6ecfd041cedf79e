/*
 * Moves text between the desktop clipboard and engine strings. Reading and writing both open the
 * clipboard, work on a locked global memory block and close the clipboard before returning.
 * Reading can prefer UTF-16 and fall back to 8-bit text; writing stores 8-bit text only.
 */
#include "win/shell/clipboardtext.h"

#include <cstring>
#include <string>

#include "core/files/utf16.h"
#include "platform/win32/winbase.h"
#include "platform/win32/winuser.h"

namespace {

// Clipboard text of one format, or false when it is not there.
bool ReadClipboard(UINT format, std::string* out) {
  HANDLE memory = GetClipboardData(format);
  if (!memory) return false;
  const void* bytes = GlobalLock(memory);
  if (!bytes) return false;
  const size_t size = GlobalSize(memory);
  if (format == CF_UNICODETEXT) {
    const auto* units = static_cast<const char16_t*>(bytes);
    // An odd last byte is dropped: 5 bytes count as 2 units.
    const size_t count = size / sizeof(char16_t);
    size_t n = 0;
    while (n < count && units[n]) ++n;
    // A block without a terminator is read up to its end, never beyond.
    const std::u16string text(units, n);
    *out = Utf16ToUtf8(text.c_str()).CStr();
  } else {
    const auto* chars = static_cast<const char*>(bytes);
    *out = std::string(chars, strnlen(chars, size));
  }
  GlobalUnlock(memory);
  return true;
}

}  // namespace

TStr ReadClipboardText(HWND owner, bool unicode) {
  if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(owner)) return TStr();
  std::string text;
  // The 8-bit text is read when UTF-16 was not asked for, is absent or could not be read.
  if (!(unicode && IsClipboardFormatAvailable(CF_UNICODETEXT) && ReadClipboard(CF_UNICODETEXT, &text)))
    ReadClipboard(CF_TEXT, &text);
  CloseClipboard();
  return TStr(text.data(), static_cast<i32>(text.size()));
}

bool WriteClipboardText(HWND owner, const TStr& text) {
  if (!OpenClipboard(owner)) return false;
  // From here the old contents are gone, even if storing the new text fails.
  EmptyClipboard();
  const size_t bytes = static_cast<size_t>(text.Length()) + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool stored = false;
  if (memory) {
    if (void* block = GlobalLock(memory)) {
      std::memcpy(block, text.CStr(), bytes);
      GlobalUnlock(memory);
      stored = SetClipboardData(CF_TEXT, memory) != nullptr;
    }
    // Once SetClipboardData succeeds, the system owns the block, so it is freed here only when it
    // was not handed over.
    if (!stored) GlobalFree(memory);
  }
  CloseClipboard();
  return stored;
}
