/*
 * Loads the version resource of an executable into one block and picks the wanted entries out of
 * it. The values that VerQueryValueA finds are pointers into that block, so they are copied into
 * strings before the block goes.
 */
#include "win/shell/versioninfo.h"

#include <vector>

#include "platform/win32/winver.h"

namespace {

TStr QueryString(const std::vector<char>& block, const char* key) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), key, &value, &length) || !value || length == 0) return TStr();
  return TStr(static_cast<const char*>(value));
}

}  // namespace

bool ReadVersionInfo(const TStr& exePath, TVersionInfo* out) {
  *out = TVersionInfo();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(exePath.CStr(), &handle);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(exePath.CStr(), handle, size, block.data())) return false;

  void* fixed = nullptr;
  UINT fixedLength = 0;
  // The length test keeps the cast below from reading past a shorter entry.
  if (VerQueryValueA(block.data(), "\\", &fixed, &fixedLength) && fixedLength >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // Each 32-bit half holds two 16-bit numbers: 0x00010002 gives "1.2".
    out->mVersion = TStr::Format("%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                 HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  }
  // Strings are looked up in this one table only; a resource that keeps them under another one
  // leaves both names empty, and the result is still true.
  TStr product = QueryString(block, "\\StringFileInfo\\040904b0\\ProductName");
  out->mProductName = product.Substr(product.FindFirstNotOf(" \t\r\n"));
  out->mInternalName = QueryString(block, "\\StringFileInfo\\040904b0\\InternalName");
  return true;
}
