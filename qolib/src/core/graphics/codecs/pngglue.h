// PNG loading and saving with libpng, reading and writing through the engine's file
// functions so images can come from folders, packs or memory files alike.
//
// Pixels cross these calls as 4-byte pixels in memory order blue, green, red, alpha.
// Every library error is long-jumped back to the call that raised it and turned into a
// result of 0; nothing ends the process.
#pragma once

#include "core/base/qotypes.h"

class TFile;

// Decodes a PNG file. In the usual mode (paletted 0) *pixels receives a zeroed buffer of
// 4-byte pixels in rows of *side pixels (the smallest power of two not below the width),
// as many rows as the smallest power of two not below the height, the image in its
// top-left corner; in paletted mode an 8-bit palette image comes back as one index byte
// per pixel, rows *side bytes apart.
//  - channels: the library's channel count after the conversions.
//  - background: not used.
//  - hasAlpha (may be null): 1 when the image has an alpha channel (an alpha colour
//    type, an expanded transparency chunk of a palette image, or in paletted mode a
//    palette with a transparent entry).
//  - paletteFile (may be null or empty): a RIFF palette whose entries replace the
//    image's palette entries.
//  - paletteTable (may be null): receives 256 entries of blue, green, red, alpha for a
//    palette image (null otherwise); free it with free().
// Returns 1, or 0 with *pixels null. The pixel buffer is freed with free(); a buffer
// already in *pixels is freed (on success and on failure alike), so pass null or a
// buffer this function made.
i32 LoadPngImage(const char* file, u8** pixels, u32* width, u32* height, i32* channels, i32* side,
                 const u8 background[3], i32* hasAlpha, const char* paletteFile, u8** paletteTable,
                 i32 paletted);
// The same from a file open for reading (null fails), which stays open.
i32 LoadPngFrom(TFile* file, u8** pixels, u32* width, u32* height, i32* channels, i32* side,
                const u8 background[3], i32* hasAlpha, const char* paletteFile, u8** paletteTable, i32 paletted);

// Writes width x height pixels (rows pitch bytes apart) as an 8-bit colour-with-alpha
// PNG. The file appears only once it is complete. Returns 1 or 0.
i32 SavePngImage(const char* file, const u8* pixels, i32 width, i32 height, i32 pitch);
