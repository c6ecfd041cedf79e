// Libraries over dlopen, always by absolute path.
#include "platform/win32/libloaderapi.h"

#include <dlfcn.h>

#include <string>

#include "platform/win32/handleapi.h"
#include "platform/win32/processapi.h"
#include "platform/win32/utf16.h"

namespace {

// Only text is lowered, so the suffix must be given in lower case.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  if (text.size() < s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = text[text.size() - s.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != s[i]) return false;
  }
  return true;
}

// The executable's folder with a trailing "/"; empty when unknown.
std::string ExecutableFolder() {
  char path[4096];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result as long as the buffer means the path was cut, and a cut path could name the wrong
  // folder.
  if (n == 0 || n >= sizeof path) return std::string();
  std::string folder(path, n);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// The absolute path a library name stands for; empty when it is not allowed.
std::string LibraryPath(std::string name) {
  // Comes first, so that the checks below need to know only one separator.
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.back() == '/') return std::string();
  // "Foo.DLL" becomes "Foo.so"; a name without that ending is left as it is.
  if (EndsWithNoCase(name, ".dll")) name.replace(name.size() - 4, 4, ".so");
  if (name[0] == '/') return name;
  // Relative: inside the executable's folder, never climbing out of it.
  size_t start = 0;
  // Compares whole parts, so "a/../b" is refused at its second part while "a..b" passes.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return std::string();
    start = end + 1;
  }
  const std::string folder = ExecutableFolder();
  return folder.empty() ? std::string() : folder + name;
}

HMODULE Load(const std::string& name) {
  const std::string path = LibraryPath(name);
  // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
  // library's symbols from serving libraries loaded later.
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(handle);
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) { return Load(name ? name : ""); }
HMODULE LoadLibraryW(LPCWSTR name) { return Load(QoWideToUtf8(name)); }

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // A symbol whose address is null counts as missing too.
  void* symbol = module && name ? dlsym(module, name) : nullptr;
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  // dlopen counts its references, so each successful load needs its own FreeLibrary.
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
