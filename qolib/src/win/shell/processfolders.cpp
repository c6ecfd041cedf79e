/*
 * Reads the process's paths through one helper that grows its buffer until the text fits. Failure
 * gives an empty string, except that ShortenPath then returns the path it was given.
 */
#include "win/shell/processfolders.h"

#include <algorithm>
#include <string>

#include "platform/win32/processapi.h"

namespace {

constexpr DWORD kMaxPathBytes = 1u << 20;

// call(buffer, size) follows the Win32 buffer rules: the length when the text fit, else
// the size needed (GetModuleFileNameA: size itself); 0 on failure.
template <class TCall>
TStr ReadPath(TCall call) {
  std::string buffer(260, '\0');
  while (buffer.size() <= kMaxPathBytes) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = call(buffer.data(), size);
    if (n == 0) return TStr();
    // A result equal to the size means truncated text, so only a smaller one is accepted.
    if (n < size) return TStr(buffer.data(), static_cast<i32>(n));
    // If 700 bytes are needed, 260 grows to max(520, 700) = 700 in one step.
    buffer.resize(std::max<size_t>(buffer.size() * 2, n));
  }
  return TStr();
}

}  // namespace

TStr GetExecutablePath() {
  return ReadPath([](char* out, DWORD size) { return GetModuleFileNameA(nullptr, out, size); });
}

TStr GetCurrentFolder() {
  return ReadPath([](char* out, DWORD size) { return GetCurrentDirectoryA(size, out); });
}

TStr GetSystemFolder() {
  return ReadPath([](char* out, DWORD size) { return static_cast<DWORD>(GetSystemDirectoryA(out, size)); });
}

TStr ShortenPath(const TStr& path) {
  TStr shortPath = ReadPath([&](char* out, DWORD size) { return GetShortPathNameA(path.CStr(), out, size); });
  return shortPath.IsEmpty() ? path : shortPath;
}

TStr FolderOfPath(const TStr& path) {
  const i32 slash = path.FindChar('/', kStrReverse);
  const i32 backslash = path.FindChar('\\', kStrReverse);
  // The later of the two separators counts and stays in the result: "C:\Game\run.exe" gives
  // "C:\Game\", and a bare file name gives an empty string.
  const i32 last = slash > backslash ? slash : backslash;
  return last < 0 ? TStr() : path.Substr(0, last + 1);
}
