// Window classes, and the icons, cursors and stock objects a class names (tokens only).
#include <cctype>

#include "platform/win32/handleapi.h"
#include "platform/win32/utf16.h"
#include "platform/win32/winuserstate.h"

namespace {

// Class names compare without case, as on Windows.
std::string ClassKey(const std::string& name) {
  std::string key = name;
  // std::tolower accepts only unsigned char values and EOF, so bytes above 0x7F, as in UTF-8
  // names, need the cast.
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

ATOM Register(TQoWindowClass wc) {
  if (!wc.proc || wc.name.empty() || wc.wndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TWinUserState& s = QoWinUserState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The key must be made before wc is moved into the table, which leaves wc.name unspecified.
  const std::string key = ClassKey(wc.name);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  s.classes[key] = std::make_shared<TQoWindowClass>(std::move(wc));
  // The size already counts the new class, so the first one in an empty table gets 0xC001; 0 is
  // kept for failure.
  return ATOM(0xC000 + s.classes.size());
}

// A resource name given as a number (MAKEINTRESOURCE) or as text.
bool IsIntResource(const void* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// The class record of either character width's description.
template <class TWndClassEx>
TQoWindowClass ClassFrom(const TWndClassEx& wc, std::string name, bool unicode) {
  // Reads only members that both structures spell alike. The class name differs in character type,
  // so the caller converts it and passes it in.
  TQoWindowClass c;
  c.name = std::move(name);
  c.style = wc.style;
  c.proc = wc.lpfnWndProc;
  c.wndExtra = wc.cbWndExtra;
  c.instance = wc.hInstance;
  c.icon = wc.hIcon;
  c.cursor = wc.hCursor;
  c.brush = wc.hbrBackground;
  c.unicode = unicode;
  return c;
}

}  // namespace

// The caller must hold s.mutex. The result shares ownership, so the record survives
// UnregisterClassA for as long as someone keeps it.
std::shared_ptr<TQoWindowClass> QoFindClass(TWinUserState& s, const std::string& name) {
  auto it = s.classes.find(ClassKey(name));
  return it == s.classes.end() ? nullptr : it->second;
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // A name that is really a number must be refused here, because the conversion to std::string
  // below would read it as an address.
  if (!wc || !wc->lpszClassName || IsIntResource(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(ClassFrom(*wc, wc->lpszClassName, false));
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || IsIntResource(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Names are stored as UTF-8 for both widths, so a class registered here can be found by its
  // narrow name, and a duplicate across the two widths is refused.
  return Register(ClassFrom(*wc, QoWideToUtf8(wc->lpszClassName), true));
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  if (!name || IsIntResource(name)) return FALSE;
  TWinUserState& s = QoWinUserState();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string key = ClassKey(name);
  // Window class names are folded too, so a window made as "Main" keeps a class registered as
  // "MAIN" from being removed.
  for (const auto& [hwnd, w] : s.windows)
    if (ClassKey(w.className) == key) return FALSE;  // still in use
  if (!s.classes.erase(key)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

// Tokens: a distinct non-null value per resource id, nothing behind them.
HICON LoadIconA(HINSTANCE, LPCSTR name) {
  // Icons occupy 0x10000 to 0x1FFFF, cursors the next 0x10000 values and stock objects start at
  // 0x30000, so tokens of different kinds cannot collide. The name is used only as a number and
  // never read: id 0x7F00 gives 0x17F00.
  return reinterpret_cast<HICON>(0x10000 + (reinterpret_cast<uintptr_t>(name) & 0xFFFF));
}
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return LoadIconA(instance, reinterpret_cast<LPCSTR>(name));
}
HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  return reinterpret_cast<HCURSOR>(0x20000 + (reinterpret_cast<uintptr_t>(name) & 0xFFFF));
}
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return LoadCursorA(instance, reinterpret_cast<LPCSTR>(name));
}
HGDIOBJ GetStockObject(int object) {
  // Only the low byte of the index counts, so the tokens stay within 0x30000 to 0x300FF, below the
  // first global memory handle at 0x40000.
  return reinterpret_cast<HGDIOBJ>(uintptr_t(0x30000 + (object & 0xFF)));
}
