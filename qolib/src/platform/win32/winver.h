// Stand-in: the version resource calls (GetFileVersionInfoSizeA, GetFileVersionInfoA,
// VerQueryValueA).
//
// An executable carries its version record as text in an ELF section named ".qoversion"
// (QO_VERSION_RECORD below); a file without that section has no version resource. The
// record is read from the file at the given path, so any executable can be asked.
// Queries: "\\" gives the VS_FIXEDFILEINFO, "\\StringFileInfo\\<lang>\\<name>" a
// NUL-terminated string.
#pragma once

#include "platform/win32/windef.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;  // major << 16 | minor
  DWORD dwFileVersionLS;  // build << 16 | revision
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

#define VS_FFI_SIGNATURE 0xFEEF04BDu

// Bytes needed for the file's version block; 0 (ERROR_RESOURCE_TYPE_NOT_FOUND) without
// a record. handle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle);
// Fills data (size bytes) with the version block; FALSE without a record or when size
// is too small.
BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
// Points *buffer into block at the value of subBlock; *length: the fixed record's size
// or the string's length with its NUL. FALSE when absent.
BOOL VerQueryValueA(const void* block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813u

// Record text: a first line "QOVERSION 1", then "key=value" lines. "FileVersion=a.b.c.d"
// fills the fixed record; other keys are query paths ("\StringFileInfo\040904b0\...").
#define QO_VERSION_SECTION ".qoversion"
#define QO_VERSION_RECORD(fileVersion, productName, internalName)                            \
  [[gnu::used, gnu::section(QO_VERSION_SECTION)]] static const char kQoVersionRecord[] =    \
      "QOVERSION 1\nFileVersion=" fileVersion "\n"                                          \
      "\\StringFileInfo\\040904b0\\ProductName=" productName "\n"                           \
      "\\StringFileInfo\\040904b0\\InternalName=" internalName "\n"
