// libjpeg source and destination managers: reading through the engine's file functions,
// writing through the safe writer. The caller opens and closes the file; the managers live in the (de)compressor's permanent pool
// and are reused when installed again.
#pragma once

#include <cstdio>

#include <jpeglib.h>

class TFile;
class TSafeWriter;

constexpr int kJpegBufferSize = 4096;

// Reads the open file in 4096-byte blocks. An empty file raises the library's
// empty-input error; a file that ends early gets a warning and an end-of-image marker.
void JpegFileSource(j_decompress_ptr cinfo, TFile* file);
// Writes in 4096-byte blocks and flushes the rest when compression ends.
void JpegFileDestination(j_compress_ptr cinfo, TSafeWriter* out);
// True when a write of the destination installed in cinfo came up short.
bool JpegDestinationFailed(j_compress_ptr cinfo);
