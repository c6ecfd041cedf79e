// Stand-in: the GDI subset the engine draws surfaces with, our own declarations. Device
// contexts are those of surfaces (IDirectDrawSurface7::GetDC) and memory contexts that
// hold a DIB section; copies between them convert pixels (nearest colour for 8 bits
// and below). Fonts are logical descriptions only: the engine draws text itself.
#pragma once

#include "platform/ddraw/ddwintypes.h"

typedef void* HGDIOBJ;

#define SRCCOPY 0x00CC0020u
#define BI_RGB 0u
#define DIB_RGB_COLORS 0u
#define OBJ_BITMAP 7
#define OBJ_FONT 6

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the info header is 40 bytes");

// The header and its colour table (biClrUsed entries, or 2^biBitCount when 0, for 8
// bits and below).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

#define LF_FACESIZE 32
#define FW_NORMAL 400
#define FW_BOLD 700
struct LOGFONTA {
  LONG lfHeight;  // pixels; negative: the character height, 0: the default size
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

// Memory device contexts (the argument only names a compatible context; any will do).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a bitmap into a memory context; returns the one it replaces (null when none,
// and for a handle that cannot be selected).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// BITMAP for a bitmap, LOGFONTA for a font; the bytes written, 0 on failure.
int GetObjectA(HGDIOBJ object, int size, void* out);

// A DIB section of 1, 4, 8, 16 (5-5-5), 24 or 32 bits per pixel, BI_RGB only; rows are
// padded to 4 bytes, bottom-up unless the height is negative. *bits receives the pixels.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HFONT CreateFontIndirectA(const LOGFONTA* font);

// Copies between device contexts, clipped silently to both (SRCCOPY only).
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
            DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sw, int sh, DWORD rop);
