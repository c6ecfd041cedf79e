// The headers of a JPEG 2000 code stream, checked before the decoder reads them: the
// decoder sizes its tile, precinct and code-block tables from the headers alone, so a few
// hundred bytes could otherwise cost seconds and gigabytes before any size check. What a
// file may declare follows what decoding it costs, never how well it is compressed.
#pragma once

#include "core/base/qotypes.h"

class TFile;

// Smallest tile side accepted, unless one tile spans the image that way. Encoders write
// one tile, or tiles of 128 to 1024 pixels; smaller tiles cost the decoder more in
// per-tile tables than in samples.
constexpr u32 kMinJpeg2000TileSide = 64;
// Smallest code-block accepted, as log2 of its samples (32 x 32, 64 x 16, ...), also
// where precincts make the blocks smaller. Encoders write 64 x 64 or 32 x 32; each block
// costs the decoder its own tables and passes, so 4 x 4 blocks cost about three times
// the time and memory of 64 x 64 ones over the same image.
constexpr i32 kMinJpeg2000CodeBlockLog2 = 10;

// True when the code stream (the whole file, or a JP2 file's code-stream box) declares
// an image the readers accept: its size within the limits (imagesize.h), at most four
// components, tiles of at least kMinJpeg2000TileSide pixels each present in the code
// stream, code-blocks of at least 2^kMinJpeg2000CodeBlockLog2 samples and at most 32
// decomposition levels in the main and tile-part headers. Logs the reason otherwise.
// Leaves the file position anywhere.
bool CheckJpeg2000Header(TFile* file, bool jp2);
