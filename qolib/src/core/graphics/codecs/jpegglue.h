// libjpeg source and destination managers: reading through the engine's file functions,
// writing through the safe writer. The caller opens and closes the file; the managers live in the (de)compressor's permanent pool
// and are reused when installed again.
#pragma once

#include <cstdio>

#include <jpeglib.h>

class TFile;
class TSafeWriter;

constexpr int kJpegBufferSize = 4096;
// The library's working memory besides the coefficients of a file of several scans.
constexpr size_t kJpegWorkingMemory = 16u << 20;
// A file of several scans goes over every block of a scan's components once per scan, and
// a scan can take a dozen bytes: the number of scans, not the file's size, sets the work.
// Encoders write about ten.
constexpr int kJpegMaxScans = 100;

// The memory manager's cap for the image whose header cinfo has read: a file of several
// scans keeps every block's coefficients until its last scan, and this build has no
// backing store to spill them to, so the cap follows the image's size.
size_t JpegMemoryCap(j_decompress_ptr cinfo);
// Creates the decompressor (its error manager set and the caller's setjmp armed) with the
// working memory as its cap and monitor called as it reads (to count scans).
void JpegCreateReader(j_decompress_ptr cinfo, jpeg_progress_mgr* progress, void (*monitor)(j_common_ptr));

// Reads the open file in 4096-byte blocks. An empty file raises the library's
// empty-input error; a file that ends early gets a warning and an end-of-image marker.
void JpegFileSource(j_decompress_ptr cinfo, TFile* file);
// Writes in 4096-byte blocks and flushes the rest when compression ends.
void JpegFileDestination(j_compress_ptr cinfo, TSafeWriter* out);
// True when a write of the destination installed in cinfo came up short.
bool JpegDestinationFailed(j_compress_ptr cinfo);
