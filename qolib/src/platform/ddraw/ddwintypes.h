// Stand-in: the few Win32 window, GDI and COM names that the DirectDraw interfaces use.
// Our own declarations. The window stand-in may later take these over; each block is
// guarded so that a second, identical home can replace it without a clash.
#pragma once

#include <cstdint>

#include "platform/win32/windef.h"

#ifndef QO_WIN_HANDLE_TYPES
#define QO_WIN_HANDLE_TYPES
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HBITMAP__* HBITMAP;
typedef struct HFONT__* HFONT;
typedef struct HCURSOR__* HCURSOR;
typedef struct HINSTANCE__* HINSTANCE;
typedef uint32_t COLORREF;
#endif

#ifndef QO_WIN_GEOMETRY_TYPES
#define QO_WIN_GEOMETRY_TYPES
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
#endif

#ifndef QO_WIN_GUID_TYPE
#define QO_WIN_GUID_TYPE
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;
#endif

#ifndef QO_WIN_LARGE_INTEGER
#define QO_WIN_LARGE_INTEGER
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  int64_t QuadPart;
};
#endif

#ifndef QO_WIN_HRESULT_CODES
#define QO_WIN_HRESULT_CODES
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

// The base of every interface: a reference count.
#ifndef QO_WIN_IUNKNOWN
#define QO_WIN_IUNKNOWN
class IUnknown {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;

 protected:
  virtual ~IUnknown() = default;
};
#endif
