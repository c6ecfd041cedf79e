// JPEG-2000 textures ("jp2" files and "jpc"/"j2k" code streams), read through the
// engine's file functions into the 4-byte buffer texture loading expects.
#pragma once

#include "core/base/qotypes.h"

class TFile;

// Fills the format table with the JP2 file format and the code-stream format; the
// platform calls it once at start-up, and the table is cleared again at process exit.
void RegisterJpeg2000Codecs();
void ClearJpeg2000Codecs();
// Number of formats in the table (0 before registration).
i32 GetJpeg2000CodecCount();

// *pixels: rows of *side pixels (blue, green, red, alpha; see imagesize.h); each image
// row is continued to the right with its last pixel and the last row repeated below to
// the buffer's end, so filtering at the
// image's edge never picks up black. Grey images and images without an alpha
// component get alpha 255 and report no alpha. Free the buffer with FreeJpeg2000Image.
// False, with *pixels null, when the file is missing, of an unregistered format,
// damaged, or too large.
bool ReadJpeg2000Image(const char* file, u8** pixels, u32* width, u32* height, i32* side, bool* hasAlpha);
// The same from a file open for reading.
bool ReadJpeg2000Image(TFile& file, u8** pixels, u32* width, u32* height, i32* side, bool* hasAlpha);
void FreeJpeg2000Image(u8* pixels);

// The stream over an open engine file that the decoder reads from (null on failure),
// and its operations. The stream does not own the file.
void* OpenJpeg2000Stream(TFile* file);  // an opj_stream_t; opj_stream_destroy frees it
i32 Jpeg2000StreamRead(TFile* file, u8* buffer, i32 count);
// origin 0 from the start, 1 from the current position, 2 from the end; returns offset.
i32 Jpeg2000StreamSeek(TFile* file, i32 offset, i32 origin);
i32 Jpeg2000StreamClose(TFile* file);
