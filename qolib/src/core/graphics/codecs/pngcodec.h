// The texture side of PNG: decode into the 4-byte buffer texture loading expects, and
// write locked texture pixels back.
#pragma once

#include "core/base/qotypes.h"

class TFile;

// *pixels: rows of *side pixels (blue, green, red, alpha; see imagesize.h), image
// top-left, rest zero; free it
// with FreePngImage. colour receives the decoder's 24-bit colour value (first byte
// lowest). False, with *pixels null, on any failure.
bool ReadPngImage(const char* file, u8** pixels, u32* width, u32* height, i32* side, u32* colour,
                  bool* hasAlpha);
// The same from a file open for reading.
bool ReadPngImage(TFile& file, u8** pixels, u32* width, u32* height, i32* side, u32* colour, bool* hasAlpha);
// quality is not used by PNG.
bool WritePngImage(const char* file, f32 quality, i32 width, i32 height, i32 rowBytes, const u8* pixels);
void FreePngImage(u8* pixels);
