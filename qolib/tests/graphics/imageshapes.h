// Image files made in code, for the codec tests, the codec benchmark and the image fuzz
// target: genuine files from the libraries' own encoders, and small files shaped to cost
// a reader far more than their size (many tiny tiles, thousands of scans, compressed
// text that inflates to megabytes).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/qotypes.h"

// How the library's encoder is asked to write a JPEG 2000 file (its usual options).
struct TJpeg2000Options {
  bool jp2 = false;          // a JP2 file, else a bare code stream
  u32 tileSide = 0;          // 0: one tile
  float ratio = 0;           // compression ratio (40: 40:1) in one quality layer; 0: lossless
  bool irreversible = false; // the 9/7 wavelet (lossy only) instead of the 5/3
  u32 codeBlockSide = 64;
  u32 codeBlockHeight = 0;   // 0: codeBlockSide
  u32 precinctSide = 0;      // 0: one precinct a resolution; else this size at every one
  // Precinct sizes as the encoder's command line takes them, highest resolution first;
  // given fewer than resolutions, the encoder halves the last for each lower one.
  std::vector<u32> precincts = {};
  // What an encoder for streaming writes besides: three quality layers (the last at
  // `ratio`), resolution-first order, a tile part per resolution, start-of-packet and
  // end-of-header markers, packet and tile-part length segments.
  bool streaming = false;
};

// JPEG 2000 from the library's encoder: 8-bit components (1: grey, 3: RGB, 4: RGB and
// alpha) given as rows of 4-byte pixels, red first; grey takes red. Up to five
// decomposition levels, as the image or tile allows; the colour transform with three
// components or more. Empty when the encoder fails.
std::string EncodeJpeg2000Pixels(const u8* rgba, u32 width, u32 height, int components,
                                 const TJpeg2000Options& options = {});

// A code stream over columns x rows tiles of tileSide pixels, three 8-bit components,
// no decomposition; each tile has one tile part of its start-of-tile segment, its
// start-of-data marker and dataBytes zero bytes of packets: each an empty packet, so 3
// hold a tile's (one layer, one resolution, three components), 0 leave it without data.
// 14 + dataBytes bytes a tile.
std::string TiledCodeStream(u32 columns, u32 rows, u32 tileSide, u32 dataBytes);

// The library's JPEG of packed rows of pixels (components bytes each, in the order of
// the library's colour space colourSpace, a J_COLOR_SPACE) at a quality of 0 to 100;
// progressive in the library's standard script of scans when asked.
std::string CompressJpeg(const u8* pixels, u32 width, u32 height, int components, int colourSpace, int quality,
                         bool progressive = false);

// A progressive grey JPEG of side x side flat pixels from the library's encoder: its DC
// scan, then its one AC scan repeated until the file has scans scans.
std::string ProgressiveJpegOfScans(u32 side, u32 scans);

// A PNG of side x side grey pixels of bitDepth bits, all black, optionally interlaced,
// its compressed image data split into IDAT chunks of at most idatBytes bytes.
std::string FlatPng(u32 side, int bitDepth, bool interlaced, u32 idatBytes);

// A whole PNG chunk: its length, type, data and check sum.
std::string PngChunk(const char* type, const std::string& data);

// A PNG of the given header (colourType as the format numbers it) whose samples are a
// pattern of bytes, every row unfiltered; before holds whole chunks placed ahead of its
// image data (a palette, a transparency).
std::string PatternPng(u32 width, u32 height, int bitDepth, int colourType, bool interlaced,
                       const std::string& before = std::string());

// An 8 x 8 grey PNG carrying chunks zTXt chunks before its image data, each text
// inflating to textBytes bytes.
std::string PngWithCompressedText(u32 chunks, u32 textBytes);
