// .bmp files: the 14-byte file header, the info header, the colour table and the rows,
// every size and count checked against the file before anything is allocated; and the
// bitmap as a GDI DIB section. Names are engine file names ("resources" are files here).
#pragma once

#include <vector>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "platform/ddraw/wingdi.h"

struct TBmpFile {
  BITMAPINFOHEADER info{};       // the first 40 bytes of the info header
  std::vector<RGBQUAD> colours;  // the colour table; empty above 8 bits per pixel
  std::vector<u8> pixels;        // the rows as stored, each padded to 4 bytes
};

// Uncompressed bitmaps of 1, 4, 8, 16, 24 or 32 bits per pixel, at most this many pixels
// on a side.
constexpr i32 kMaxBmpSide = 16384;

// False, with the reason in *error, for a missing file or one this reader does not take.
bool ReadBmpFile(const TStr& name, TBmpFile* out, TStr* error);
// The file as a DIB section, stretched to width x height when both are given (0 keeps
// its own size). Null, with a log line, when it cannot be read.
HBITMAP LoadBitmapFile(const TStr& name, i32 width, i32 height);
