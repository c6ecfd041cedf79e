// JPEG textures: decode into the 4-byte buffer texture loading expects, and
// write locked texture pixels back. Library errors are long-jumped back to the call and
// make it fail (with a log line); they never end the process.
#pragma once

#include "core/base/qotypes.h"

class TFile;

// *pixels: rows of *side pixels (blue, green, red, 255; see imagesize.h), image top-left,
// rest zero; free it with FreeJpegImage. False, with *pixels null, on any failure.
bool ReadJpegImage(const char* file, u8** pixels, u32* width, u32* height, i32* side);
// The same from a file open for reading.
bool ReadJpegImage(TFile& file, u8** pixels, u32* width, u32* height, i32* side);
// quality 0 to 1 becomes the library's 0 to 100 by truncation; byte 3 of each pixel is
// ignored. The file appears only once it is complete.
bool WriteJpegImage(const char* file, f32 quality, i32 width, i32 height, i32 rowBytes, const u8* pixels);
void FreeJpegImage(u8* pixels);
