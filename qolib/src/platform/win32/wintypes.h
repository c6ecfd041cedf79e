// Stand-in: the Win32 handle, geometry, GUID and HRESULT names shared by the window,
// COM and DirectX stand-ins. Our own declarations, in one place.
#pragma once

#include <cstdint>

#include "platform/win32/windef.h"

// Each handle points to a struct of its own that is never defined here, so the compiler refuses an
// HMENU where an HWND is expected. The void* handles below accept any object pointer.
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HBITMAP__* HBITMAP;
typedef struct HFONT__* HFONT;
typedef struct HCURSOR__* HCURSOR;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HICON__* HICON;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef uint32_t COLORREF;

// Message parameters and results are pointer-sized, as on 64-bit Windows.
typedef uintptr_t WPARAM;
// Wide enough for an address: PositionWindow passes a pointer to its WINDOWPOS this way.
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
typedef uint16_t ATOM;
typedef int16_t SHORT;

// Right and bottom lie just outside the area, so width is right minus left.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
// Compares field by field; the byte loop runs only when the first three fields match.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

// Two views of the same 64 bits, low half first as on little-endian machines: HighPart 1 with
// LowPart 0 reads as 4294967296.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  int64_t QuadPart;
};

#define S_OK ((HRESULT)0)
// A success code despite its name: SUCCEEDED looks only at the sign, and failures have the top bit
// set.
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
