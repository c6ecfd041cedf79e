// The process's clipboard: text and UTF-16 text in global memory blocks, each offered
// in the other format too; mirrored to the window backend's system clipboard.
#include "platform/win32/winclipboard.h"
#include "platform/win32/winclipboard_test_config.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/handleapi.h"
#include "platform/win32/utf16.h"
#include "platform/win32/winbackend.h"
#include "platform/win32/winbase.h"
#include "platform/win32/winmessages.h"
#include "platform/win32/winuserstate.h"

namespace {

// The state of one open, empty, set and close sequence, plus the blocks that outlast it. The mutex
// guards each field, and the blocks in data belong to the clipboard until they are freed or
// replaced.
struct TClipboard {
  std::mutex mutex;
  DWORD opener = 0;  // thread, 0 when closed
  // Set by EmptyClipboard and cleared by each successful OpenClipboard; SetClipboardData refuses
  // to store without it.
  bool emptied = false;
  // Remembers that the program emptied or set data, so that CloseClipboard publishes the final
  // text once instead of after each step.
  bool changed = false;
  bool busy = false;  // test: another program has it open
  std::map<UINT, HGLOBAL> data;
};

TClipboard& Board() {
  static TClipboard* board = new TClipboard;  // never destroyed: handles may outlive statics
  return *board;
}

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

// The caller holds c.mutex. The memory table takes its own mutex inside GlobalFree, so the order
// is clipboard first, then blocks.
void FreeAll(TClipboard& c) {
  for (auto& [format, memory] : c.data) GlobalFree(memory);
  c.data.clear();
}

// The block's text up to its terminator; false when it has none.
bool ReadText(HGLOBAL memory, std::string* out) {
  const size_t size = GlobalSize(memory);
  const char* p = static_cast<const char*>(GlobalLock(memory));
  if (!p) return false;
  // The search is bounded by the block's size, so a missing terminator is detected without reading
  // past the end. An empty block is not searched, because its locked address does not point to
  // text.
  const void* end = size ? std::memchr(p, 0, size) : nullptr;
  if (end) out->assign(p, static_cast<const char*>(end));
  GlobalUnlock(memory);
  return end != nullptr;
}

bool ReadWideText(HGLOBAL memory, std::u16string* out) {
  // Rounds down to whole units: a 5-byte block holds 2, and the odd byte is ignored.
  const size_t units = GlobalSize(memory) / sizeof(char16_t);
  const char16_t* p = static_cast<const char16_t*>(GlobalLock(memory));
  if (!p) return false;
  size_t n = 0;
  while (n < units && p[n]) ++n;
  // Reaching the end of the block without meeting a zero unit means there is no terminator.
  const bool terminated = n < units;
  if (terminated) out->assign(p, n);
  GlobalUnlock(memory);
  return terminated;
}

// The new block belongs to the caller until it is stored in the clipboard's data; null passes on a
// failed allocation.
HGLOBAL NewBlock(const void* bytes, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  std::memcpy(GlobalLock(memory), bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// The clipboard's text as UTF-8 (empty without text). Lock held.
std::string CurrentText(TClipboard& c) {
  std::string text;
  // UTF-16 is preferred when both formats are present; CF_TEXT serves when it is absent or cannot
  // be read.
  auto it = c.data.find(CF_UNICODETEXT);
  if (it != c.data.end()) {
    std::u16string wide;
    if (ReadWideText(it->second, &wide)) return QoUtf16ToUtf8(wide);
  }
  it = c.data.find(CF_TEXT);
  if (it != c.data.end()) ReadText(it->second, &text);
  return text;
}

// Takes the system clipboard's text when it differs from ours (another program copied).
void TakeSystemText() {
  std::string system;
  // The backend is asked before the clipboard mutex is taken, so it never runs under that lock
  // from here.
  if (!QoWin32Backend()->ClipboardGet(&system)) return;
  TClipboard& c = Board();
  std::lock_guard<std::mutex> lock(c.mutex);
  // While a thread has the clipboard open, its blocks must stay, since GetClipboardData may have
  // handed them out. Equal text also leaves them alone, which keeps converted copies and their
  // handles.
  if (c.opener || system == CurrentText(c)) return;
  FreeAll(c);
  // The extra byte copies the terminator that ReadText demands. If the allocation fails, the
  // clipboard is left empty.
  if (HGLOBAL memory = NewBlock(system.c_str(), system.size() + 1)) c.data[CF_TEXT] = memory;
}

bool OpenedByMe(TClipboard& c) {
  if (c.opener != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
  }
  return true;
}

}  // namespace

BOOL OpenClipboard(HWND) {
  // Must come before the lock, because it takes the same non-recursive mutex, and before opener is
  // set, because it does nothing while the clipboard is open.
  TakeSystemText();
  TClipboard& c = Board();
  std::lock_guard<std::mutex> lock(c.mutex);
  const DWORD me = GetCurrentThreadId();
  // The thread that already has it open may open it again, but that clears emptied, so it must
  // call EmptyClipboard again before setting data.
  if (c.busy || (c.opener && c.opener != me)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.opener = me;
  c.emptied = false;
  return TRUE;
}

BOOL CloseClipboard() {
  std::string text;
  bool publish = false;
  {
    TClipboard& c = Board();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!OpenedByMe(c)) return FALSE;
    c.opener = 0;
    publish = c.changed;
    c.changed = false;
    // The text is copied under the lock and handed to the backend after release, so the backend
    // call does not block other clipboard users.
    if (publish) text = CurrentText(c);
  }
  if (publish) QoWin32Backend()->ClipboardSet(text);
  return TRUE;
}

BOOL EmptyClipboard() {
  TClipboard& c = Board();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!OpenedByMe(c)) return FALSE;
  FreeAll(c);
  c.emptied = true;
  // Emptying alone counts as a change, so closing without new data publishes an empty text.
  c.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
  TClipboard& c = Board();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!OpenedByMe(c)) return nullptr;
  if (!c.emptied || !IsText(format) || !memory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string text;
  std::u16string wide;
  // The text is read only to check the terminator and is then dropped. Ownership passes when the
  // handle is stored below, so after a failure return the block is still the caller's.
  const bool terminated = format == CF_TEXT ? ReadText(memory, &text) : ReadWideText(memory, &wide);
  if (!terminated) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto it = c.data.find(format);
  // Setting the handle that is already stored must not free it, or the table would keep a dead
  // block.
  if (it != c.data.end() && it->second != memory) GlobalFree(it->second);
  c.data[format] = memory;
  c.changed = true;
  return memory;
}

HANDLE GetClipboardData(UINT format) {
  TClipboard& c = Board();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!OpenedByMe(c)) return nullptr;
  auto it = c.data.find(format);
  if (it != c.data.end()) return it->second;
  if (!IsText(format)) return nullptr;
  // Offered in the other text format: converted once and kept with the data.
  if (format == CF_UNICODETEXT) {
    auto narrow = c.data.find(CF_TEXT);
    std::string text;
    if (narrow == c.data.end() || !ReadText(narrow->second, &text)) return nullptr;
    const std::u16string wide = QoUtf8ToUtf16(text);
    // The size is in bytes and includes the terminator: "Hi" takes 3 units, so 6 bytes. The
    // changed flag stays as it was, since a conversion for reading is nothing to publish.
    HGLOBAL memory = NewBlock(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    if (memory) c.data[CF_UNICODETEXT] = memory;
    return memory;
  }
  auto wideIt = c.data.find(CF_UNICODETEXT);
  std::u16string wide;
  if (wideIt == c.data.end() || !ReadWideText(wideIt->second, &wide)) return nullptr;
  const std::string text = QoUtf16ToUtf8(wide);
  HGLOBAL memory = NewBlock(text.c_str(), text.size() + 1);
  if (memory) c.data[CF_TEXT] = memory;
  return memory;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  TakeSystemText();
  TClipboard& c = Board();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!IsText(format)) return FALSE;
  // Either format is enough, because GetClipboardData converts to the other one on demand.
  return c.data.count(CF_TEXT) || c.data.count(CF_UNICODETEXT) ? TRUE : FALSE;
}

void QoClipboardReset() {
  TClipboard& c = Board();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Works whichever thread has the clipboard open, and frees the blocks rather than just
  // forgetting them.
  FreeAll(c);
  c.opener = 0;
  c.emptied = false;
  c.changed = false;
  c.busy = false;
}

void QoClipboardSetBusy(bool busy) {
  TClipboard& c = Board();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.busy = busy;
}
